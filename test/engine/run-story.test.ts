/**
 * What a run is told and what its report says, through the real service and real git: a later
 * attempt hears what the earlier ones did and finds their commits named; a run that changed
 * nothing reports just that.
 */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, waitUntil, type TestService } from '../helpers/service.ts';
import { eventually, expectOk, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd,
    encoding: 'utf8',
  });
}

/** A product in a repository of one commit. */
async function repositoryProduct(name: string): Promise<{ repo: string; productId: string }> {
  const repo = path.join(dir, name);
  fs.mkdirSync(repo);
  git(repo, 'init', '--quiet', '--initial-branch=main');
  fs.writeFileSync(path.join(repo, 'README.md'), `# ${name}\n`);
  fs.writeFileSync(path.join(repo, '.gitignore'), 'build/\n');
  git(repo, 'add', '.');
  git(repo, 'commit', '--quiet', '-m', 'first');
  const real = fs.realpathSync(repo);
  const productId = expectOk(await api.post('/api/products', { name, asset_uri: real }), 201).id;
  return { repo: real, productId };
}

function promptOf(taskId: string, attempt: number): string {
  const file = path.join(service.hq, 'work', taskId, `attempt-${attempt}.request.json`);
  return JSON.parse(fs.readFileSync(file, 'utf8')).prompt;
}

before(async () => {
  dir = tempDir('nimbrel-story-');
  service = await startService();
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('the prompt of a later attempt', () => {
  const idea = 'Tidy the `notes` folder so that every note has a date.\n- keep old notes';
  const flows: Array<[string, string, (taskId: string) => Promise<number>, RegExp]> = [
    [
      'a retry after a failed attempt',
      'edit-fail-once',
      async (taskId) => {
        await settled(api, taskId, ['reported']);
        return 2;
      },
      /- Attempt 1 \(error\): .*exit/,
    ],
    [
      'a run again after a blocked run',
      'edit-block-then-report',
      async (taskId) => {
        await settled(api, taskId, ['blocked']);
        expectOk(await api.post(`/api/tasks/${taskId}/action`, { action: 'run_again', payload: {} }));
        await settled(api, taskId, ['reported']);
        return 1;
      },
      /- Attempt 1 \(blocked\): Drafted the notes — needs a decision on the API/,
    ],
  ];
  for (const [name, behave, runThrough, earlier] of flows) {
    it(`names the idea, what attempt 1 did and its commit on the branch, for ${name}`, async () => {
      const { repo, productId } = await repositoryProduct(behave);
      const employee = await employeeOn(api, behave, { flags: [`--behave=${behave}`] });
      const taskId = await assignTask(api, employee, { product_id: productId, max_attempts: 3 }, idea);
      const attempt = await runThrough(taskId);
      const first = git(repo, 'log', '--format=%h %s', '--reverse', `nimbrel/${taskId}`, '--not', 'main').split(
        '\n',
      )[0];
      assert.match(first, new RegExp(`^[0-9a-f]+ ${taskId}, attempt 1: `));

      const prompt = promptOf(taskId, attempt);
      assert.ok(prompt.includes(`## The idea\nAs the person wrote it:\n\n${idea}`), prompt);
      assert.match(prompt, /## Earlier attempts\n/);
      assert.match(prompt, earlier);
      assert.ok(prompt.includes(`- ${first}`), `the prompt names the commit ${first}`);
    });
  }

  it('tells a first attempt nothing of earlier ones', async () => {
    const { productId } = await repositoryProduct('fresh');
    const employee = await employeeOn(api, 'fresh-editor', { flags: ['--behave=edit-repo'] });
    const taskId = await assignTask(api, employee, { product_id: productId });
    await settled(api, taskId, ['reported']);
    assert.doesNotMatch(promptOf(taskId, 1), /## Earlier attempts/);
  });
});

describe('the report of a run that changed nothing', () => {
  it('says "No files changed" and offers neither merge advice nor a patch nor untouched files', async () => {
    const { repo, productId } = await repositoryProduct('quiet');
    const head = git(repo, 'rev-parse', 'HEAD');
    const employee = await employeeOn(api, 'idle', { flags: ['--behave=no-change'] });
    const taskId = await assignTask(api, employee, { product_id: productId });
    const task = await settled(api, taskId, ['reported']);
    const report = fs.readFileSync(path.join(service.hq, task.report_path), 'utf8');
    assert.match(report, /## Changes\n\nBranch `nimbrel\/task-\d+` of .+\n\nNo files changed\.\n/);
    assert.doesNotMatch(report, /git merge|changes\.patch|## files/);
    assert.equal(fs.existsSync(path.join(service.hq, 'reports', taskId)), false, 'nothing to download');
    assert.equal(git(repo, 'rev-parse', 'HEAD'), head);

    // What the agent claimed is remembered as its word only.
    const memory = path.join(service.hq, 'memory', 'products', productId, `${taskId}.md`);
    assert.ok(await waitUntil(() => fs.existsSync(memory), 15_000), 'the run left its memory');
    const text = fs.readFileSync(memory, 'utf8');
    assert.match(text, /^verified: false$/m);
    assert.match(
      text,
      new RegExp(`Task ${taskId} reported, unverified \\(its run changed no files\\): Nothing needed`),
    );
  });
});

describe('the related memory a run is given', () => {
  it('holds one entry per earlier run of the product, newest first, with no text twice', async () => {
    const productId = expectOk(await api.post('/api/products', { name: 'Ledger' }), 201).id;
    const employee = await employeeOn(api, 'bookkeeper');
    const earlier: string[] = [];
    for (const month of ['March', 'April']) {
      const taskId = await assignTask(api, employee, { product_id: productId }, `Close the ${month} books`);
      await settled(api, taskId, ['reported']);
      // Its memory is written in the background; the next run must find it.
      await eventually(api, (snap) => snap.memory.some((entry: any) => entry.task_id === taskId));
      earlier.unshift(taskId);
    }
    const taskId = await assignTask(api, employee, { product_id: productId }, 'Close the May books');
    await settled(api, taskId, ['reported']);
    const prompt = promptOf(taskId, 1);
    const memory = prompt.slice(prompt.indexOf('## Related memory'), prompt.indexOf('## The idea'));
    const sources = [...memory.matchAll(/^### .+ \(memory\/[^/]+\/(?:[^/]+\/)?(task-\d+)\.md\)$/gm)].map(
      (match) => match[1],
    );
    assert.deepEqual(sources, earlier, memory);
  });
});
