/**
 * Runs on a product that is a git repository, through the real service and real git: the work
 * arrives as a branch and a patch, and the person's own checkout is never touched.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { activeAdapter, eventually, expectOk, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { FAKE_ADAPTER, assignTask, employeeOn, settled, tempDir } from './support.ts';
import { checkoutState, git, makeRepository as makeRepositoryIn } from './git-fixtures.ts';

let service: TestService;
let api: ApiClient;
let dir: string;
let dumps: string;

const makeRepository = (name: string, options?: Parameters<typeof makeRepositoryIn>[2]) =>
  makeRepositoryIn(dir, name, options);

async function product(assetUri: string): Promise<string> {
  return expectOk(
    await api.post('/api/products', { name: `Product ${path.basename(assetUri)}`, asset_uri: assetUri }),
    201,
  ).id;
}

async function runOn(employee: string, productId: string): Promise<any> {
  const taskId = await assignTask(api, employee, { product_id: productId });
  return settled(api, taskId, ['reported', 'failed', 'blocked']);
}

function dumped(file: string): { request: any; cwd: string } {
  const dump = JSON.parse(fs.readFileSync(file, 'utf8'));
  const requestFile = dump.env.NIMBREL_REQUEST_FILE as string;
  return { request: JSON.parse(fs.readFileSync(requestFile, 'utf8')), cwd: dump.cwd };
}

before(async () => {
  dir = tempDir('nimbrel-repo-');
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  // The sandbox lets the fake adapter write only here outside its work.
  dumps = path.join(dir, 'dumps');
  fs.mkdirSync(dumps);
  // A home without a git identity: the repository's own, or else Nimbrel's, signs the commits.
  service = await startService({ env: { HOME: home } });
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('a run on a product that is a git repository', () => {
  it('leaves its work on branch nimbrel/<task> with a Changes report and changes.patch, and the checkout as it was', async () => {
    const repo = makeRepository('shop');
    // The person is in the middle of something: a staged change, an edit and a new file.
    fs.writeFileSync(path.join(repo, 'src', 'app.txt'), 'app, staged\n');
    git(repo, 'add', 'src/app.txt');
    fs.writeFileSync(path.join(repo, 'README.md'), '# Product, being edited\n');
    fs.writeFileSync(path.join(repo, 'scratch.txt'), 'mine\n');
    const before = checkoutState(repo);
    const dump = path.join(dumps, 'shop-dump.json');
    const employee = await employeeOn(api, 'repo-editor', {
      flags: ['--behave=edit-repo', `--dump=${dump}`],
      writable_paths: [dumps],
    });
    const task = await runOn(employee, await product(path.join(repo, 'src')));
    assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
    const branch = `nimbrel/${task.id}`;

    const { request, cwd } = dumped(dump);
    const worktree = path.join(fs.realpathSync(service.hq), 'work', task.id, 'worktree');
    assert.deepEqual(request.repository, { path: repo, branch, base: before.head.trim() });
    assert.equal(request.workdir, worktree);
    assert.equal(cwd, worktree);
    assert.deepEqual(request.inputs, []);
    assert.match(
      request.prompt,
      new RegExp(`git worktree of the product's repository ${repo}, on the branch ${branch}`),
    );

    assert.deepEqual(checkoutState(repo), before);
    const committed = git(repo, 'show', '--stat', '--format=%an <%ae>%n%s', branch);
    assert.match(committed, /^Nimbrel <nimbrel@localhost>\n/);
    assert.match(committed, new RegExp(`^${task.id}, attempt 1: Edited the product`, 'm'));
    const changed = git(repo, 'diff', '--name-only', before.head.trim(), branch).trim().split('\n');
    assert.deepEqual(changed, ['README.md', 'notes/attempt-1.txt'], 'ignored build output stays out');

    const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
    assert.match(report.markdown, /## Changes\n/);
    assert.match(report.markdown, /- `README.md`: \+1 -0\n- `notes\/attempt-1.txt`: \+1 -0/);
    assert.match(report.markdown, new RegExp(`git merge ${branch}`));
    const patch = report.downloads.find((download: any) => download.name === 'changes.patch');
    assert.ok(patch, 'changes.patch is a download');
    const response = await api.fetch(`/api/documents/download?path=${encodeURIComponent(patch.path)}`);
    assert.equal(response.status, 200);
    assert.equal(await response.text(), git(repo, 'diff', '--binary', before.head.trim(), branch));

    // Reported is final: the worktree goes, the branch stays.
    await eventually(api, () => !fs.existsSync(worktree) || undefined, 10_000);
    assert.doesNotMatch(git(repo, 'worktree', 'list'), /worktree/);
    assert.match(git(repo, 'branch', '--list', branch), new RegExp(branch));
  });

  it("signs with the repository's own identity when it has one", async () => {
    const repo = makeRepository('signed', { identity: 'Ada' });
    const employee = await employeeOn(api, 'signed-editor', { flags: ['--behave=edit-repo'] });
    const task = await runOn(employee, await product(repo));
    assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
    assert.equal(git(repo, 'log', '-1', '--format=%an <%ae>', `nimbrel/${task.id}`).trim(), 'Ada <ada@example.com>');
  });

  it('continues on the same branch after a failed attempt, and commits the failed attempt too', async () => {
    const repo = makeRepository('retried');
    const base = git(repo, 'rev-parse', 'HEAD').trim();
    const employee = await employeeOn(api, 'retry-editor', { flags: ['--behave=edit-fail-once'] });
    const taskId = await assignTask(api, employee, { product_id: await product(repo), max_attempts: 2 });
    const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
    assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
    const subjects = git(repo, 'log', '--format=%s', `${base}..nimbrel/${taskId}`).trim().split('\n');
    assert.equal(subjects.length, 2);
    assert.match(subjects[1], new RegExp(`^${taskId}, attempt 1: failed: the adapter exited with status 2`));
    const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
    assert.match(report.markdown, /Second attempt saw attempt-1.txt, attempt-2.txt/);
  });

  it('keeps the worktree of a blocked task for its next run, and removes it once the task is cancelled, keeping what was left in it', async () => {
    const repo = makeRepository('blocked');
    const employee = await employeeOn(api, 'blocked-editor', { flags: ['--behave=edit-blocked'] });
    const task = await runOn(employee, await product(repo));
    assert.equal(task.status, 'blocked');
    assert.equal(task.blocked_reason, 'needs a decision on the API');
    const worktree = path.join(service.hq, 'work', task.id, 'worktree');
    assert.ok(fs.existsSync(path.join(worktree, 'notes', 'attempt-1.txt')));
    assert.match(git(repo, 'log', '-1', '--format=%s', `nimbrel/${task.id}`), /attempt 1: blocked: needs a decision/);
    // Work that no run committed (as when a stopped service cut a run off) is kept on the branch.
    fs.writeFileSync(path.join(worktree, 'left.txt'), 'left behind\n');
    expectOk(await api.post(`/api/tasks/${task.id}/action`, { action: 'cancel', payload: {} }));
    await eventually(api, () => !fs.existsSync(worktree) || undefined, 10_000);
    assert.equal(
      git(repo, 'log', '-1', '--format=%s', `nimbrel/${task.id}`).trim(),
      `${task.id}: work left in the worktree`,
    );
    assert.equal(git(repo, 'show', `nimbrel/${task.id}:left.txt`), 'left behind\n');
  });
});

describe('attachments reach the run', () => {
  it('lists each uploaded file by its stored copy and each named directory as given, outside the branch', async () => {
    const repo = makeRepository('attached');
    const reference = fs.mkdtempSync(path.join(dir, 'reference-'));
    const dump = path.join(dumps, 'attached-dump.json');
    const employee = await employeeOn(api, 'attached-editor', {
      flags: ['--behave=edit-repo', `--dump=${dump}`],
      writable_paths: [dumps],
    });
    const data = new FormData();
    data.append('description', 'Use the brief.');
    data.append('product_id', await product(repo));
    data.append('attachments', JSON.stringify([reference]));
    data.append('files', new Blob(['# Brief\n']), 'docs/brief.md');
    const response = await api.fetch('/api/ideas/upload', { method: 'POST', body: data });
    assert.equal(response.status, 201, await response.clone().text());
    const idea = (await response.json()) as { id: string };
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'assign', payload: { employee_id: employee } }));
    const task = await settled(api, idea.id, ['reported', 'failed', 'blocked']);
    assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);

    const { request } = dumped(dump);
    const stored = path.join(path.resolve(service.hq), 'uploads', idea.id, 'docs', 'brief.md');
    assert.deepEqual(request.inputs, [
      { name: 'docs/brief.md', path: stored },
      { name: path.basename(reference), path: reference },
    ]);
    assert.equal(fs.readFileSync(stored, 'utf8'), '# Brief\n');
    assert.match(request.prompt, /## Reference material\n- docs\/brief.md: .*brief.md\n- reference-/);
    const inBranch = git(repo, 'ls-tree', '-r', '--name-only', `nimbrel/${idea.id}`);
    assert.doesNotMatch(inBranch, /brief/);
  });
});

describe('a product folder that is no part of a repository', () => {
  // A home kept as a dotfiles repository holds projects it never tracks, or ignores.
  const cases: Array<[string, () => string]> = [
    ['a folder outside any repository', () => fs.realpathSync(fs.mkdtempSync(path.join(dir, 'plain-')))],
    [
      'a folder the enclosing repository does not track',
      () => {
        const home = makeRepository('dotfiles-untracked');
        fs.mkdirSync(path.join(home, 'projects', 'app'), { recursive: true });
        fs.writeFileSync(path.join(home, 'projects', 'app', 'main.txt'), 'app\n');
        return path.join(home, 'projects', 'app');
      },
    ],
    [
      'a folder the enclosing repository ignores',
      () => {
        const home = makeRepository('dotfiles-ignored');
        fs.mkdirSync(path.join(home, 'build', 'app'), { recursive: true });
        fs.writeFileSync(path.join(home, 'build', 'app', 'main.txt'), 'app\n');
        return path.join(home, 'build', 'app');
      },
    ],
  ];
  cases.forEach(([name, makeFolder], index) => {
    it(`${name} runs in a fresh folder with repository null, and the prompt names the folder`, async () => {
      const folder = makeFolder();
      const dump = path.join(dumps, `plain-dump-${index}.json`);
      const employee = await employeeOn(api, `plain-worker-${index}`, {
        flags: [`--dump=${dump}`],
        writable_paths: [dumps],
      });
      const task = await runOn(employee, await product(folder));
      assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
      const { request, cwd } = dumped(dump);
      assert.equal(request.repository, null);
      assert.equal(cwd, path.join(fs.realpathSync(service.hq), 'work', task.id, 'attempt-1'));
      assert.match(request.prompt, new RegExp(`The product's folder is ${folder}; read it there`));
    });
  });
});

describe('a task that cannot work on its product is blocked with the reason', () => {
  const cases: Array<{ name: string; setup: () => string | Promise<string>; reason: RegExp }> = [
    { name: 'a folder that does not exist', setup: () => path.join(dir, 'gone'), reason: /does not exist/ },
    {
      name: 'a repository without a commit',
      setup: () => makeRepository('empty', { commit: false }),
      reason: /has no commit yet/,
    },
    { name: 'a relative path', setup: () => 'some/folder', reason: /not an absolute path/ },
  ];
  for (const { name, setup, reason } of cases) {
    it(name, async () => {
      const employee = await employeeOn(api, `blocked-${name.replace(/\W+/g, '-')}`, { flags: ['--behave=edit-repo'] });
      const task = await runOn(employee, await product(await setup()));
      assert.equal(task.status, 'blocked');
      assert.match(task.blocked_reason, reason);
      assert.equal(task.attempt_count, 0);
    });
  }

  it('a branch of that name that this workspace did not make, which stays as it was', async () => {
    const repo = makeRepository('foreign');
    const employee = await employeeOn(api, 'foreign-editor', { flags: ['--behave=edit-repo'] });
    const idea = expectOk(
      await api.post('/api/ideas', { description: 'Edit the foreign product.', product_id: await product(repo) }),
      201,
    );
    git(repo, 'branch', `nimbrel/${idea.id}`, 'HEAD~1');
    const theirs = git(repo, 'rev-parse', `nimbrel/${idea.id}`);
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'assign', payload: { employee_id: employee } }));
    const task = await settled(api, idea.id, ['reported', 'failed', 'blocked']);
    assert.equal(task.status, 'blocked');
    assert.match(
      task.blocked_reason,
      new RegExp(`already has a branch nimbrel/${idea.id} that this workspace did not make`),
    );
    assert.equal(git(repo, 'rev-parse', `nimbrel/${idea.id}`), theirs);
    assert.equal((await snapshot(api)).tasks.find((entry: any) => entry.id === idea.id).attempt_count, 0);
  });
});

describe('a run after the CEO revised a blocked task', () => {
  it('continues on the same branch, in the worktree the blocked run left', async () => {
    const repo = makeRepository('revised');
    const base = git(repo, 'rev-parse', 'HEAD').trim();
    const finisher = await employeeOn(api, 'revised-finisher', { flags: ['--behave=edit-repo'] });
    await activeAdapter(api, 'revising-ceo', { args: [FAKE_ADAPTER, '--behave=spec', `--assignee=${finisher}`] });
    const version = (await snapshot(api)).entity_versions.employees;
    expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: 'revising-ceo' }, versionHeader(version)));
    const blocker = await employeeOn(api, 'revised-blocker', { flags: ['--behave=edit-blocked'] });
    const taskId = await assignTask(api, blocker, { product_id: await product(repo) });
    await settled(api, taskId, ['blocked']);
    const proposal = await eventually(api, (snap) =>
      snap.confirmations.find((entry: any) => entry.task_id === taskId && entry.status === 'pending'),
    );
    expectOk(await api.post(`/api/confirmations/${proposal.id}/approve`, {}));
    const task = await settled(api, taskId, ['reported', 'failed']);
    assert.equal(task.status, 'reported', task.failure_reason);
    const subjects = git(repo, 'log', '--format=%s', `${base}..nimbrel/${taskId}`).trim().split('\n');
    assert.equal(subjects.length, 2);
    assert.match(subjects[1], /blocked: needs a decision on the API/);
    assert.match(subjects[0], /Edited the product/);
    const readme = git(repo, 'show', `nimbrel/${taskId}:README.md`);
    assert.equal(readme.match(/changed by attempt 1/g)?.length, 2, "the second run saw the first run's change");
    // The attempt count went back to 0: the blocked attempt's files were set aside, not overwritten.
    const work = path.join(service.hq, 'work', taskId);
    const earlier = JSON.parse(fs.readFileSync(path.join(work, 'earlier', '1', 'attempt-1.request.json'), 'utf8'));
    const latest = JSON.parse(fs.readFileSync(path.join(work, 'attempt-1.request.json'), 'utf8'));
    assert.equal(earlier.employee.id, blocker);
    assert.equal(latest.employee.id, finisher);
    assert.ok(fs.existsSync(path.join(work, 'earlier', '1', 'attempt-1.log')));
  });
});

describe('without git', () => {
  it('blocks a task on a repository, saying that git is not installed', async () => {
    const bin = path.join(dir, 'bin-without-git');
    fs.mkdirSync(bin);
    const noGit = await startService({ env: { PATH: bin } });
    try {
      const repo = makeRepository('no-git');
      const employee = await employeeOn(noGit.api, 'no-git-editor', { flags: ['--behave=edit-repo'] });
      const productId = expectOk(await noGit.api.post('/api/products', { name: 'No git', asset_uri: repo }), 201).id;
      const taskId = await assignTask(noGit.api, employee, { product_id: productId });
      const task = await settled(noGit.api, taskId, ['reported', 'failed', 'blocked']);
      assert.equal(task.status, 'blocked');
      assert.match(task.blocked_reason, /git is not installed/);
    } finally {
      await noGit.stop();
    }
  });
});
