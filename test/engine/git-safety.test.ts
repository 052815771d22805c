/**
 * Work that is never lost, and a person's repository that is never changed, through the real
 * service and real git: agents that leave git in a bad state, stops of the service while git
 * works, the sweep of worktrees racing "Run again", and the person's own worktrees.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { oneAtATime } from '../../src/engine/repository/serial.ts';
import { WorktreeSweeper } from '../../src/engine/repository/sweep.ts';
import { prepareWorktree } from '../../src/engine/repository/worktree.ts';
import { openStore, type Task } from '../../src/store/index.ts';
import type { Workspace } from '../../src/workspace/context.ts';
import { insertTask, runTaskAction } from '../../src/workspace/tasks/index.ts';
import { startService, type TestService } from '../helpers/service.ts';
import { activeAdapter, eventually, expectOk, hire, type ApiClient } from '../operations/support.ts';
import { checkoutState, git, makeRepository } from './git-fixtures.ts';
import { assignTask, brokenBubblewrap, employeeOn, settled, tempDir } from './support.ts';

const GIT_AGENT = path.join(path.dirname(fileURLToPath(import.meta.url)), 'git-agent.mjs');

let dir: string;
let service: TestService;
let api: ApiClient;
// Under bubblewrap a work folder is a mount point that its agent cannot delete: the deleting
// agents run where there is no sandbox.
let unsandboxed: TestService;

before(async () => {
  dir = tempDir('nimbrel-git-safety-');
  service = await startService({ env: { HOME: homeFolder() } });
  api = service.api;
  const broken = brokenBubblewrap(dir);
  unsandboxed = await startService({ env: { HOME: homeFolder(), NIMBREL_BWRAP: broken } });
});

after(async () => {
  await Promise.all([service?.stop(), unsandboxed?.stop()]);
  fs.rmSync(dir, { recursive: true, force: true });
});

/** A home without a git identity, so that the commits are signed by Nimbrel or the repository. */
function homeFolder(): string {
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  return home;
}

async function productOn(client: ApiClient, repo: string): Promise<string> {
  return expectOk(await client.post('/api/products', { name: `Product ${path.basename(repo)}`, asset_uri: repo }), 201)
    .id;
}

async function reportOf(client: ApiClient, task: any): Promise<string> {
  return expectOk(await client.get(`/api/documents?path=${task.report_path}`)).markdown;
}

/** Every branch of the repository with its commit, but the task's own. */
function otherBranches(repo: string, taskId = ''): string[] {
  return git(repo, 'for-each-ref', '--format=%(refname) %(objectname)', 'refs/heads/')
    .trim()
    .split('\n')
    .filter((line) => !line.startsWith(`refs/heads/nimbrel/${taskId} `));
}

describe('an agent that leaves git in a bad state', () => {
  interface Case {
    behave: string;
    status: string;
    /** What else must hold, given the task, its report and the repository. */
    check: (seen: { task: any; report: string; repo: string; base: string; rescue: string }) => void;
  }
  const cases: Case[] = [
    {
      behave: 'switch-to-main',
      status: 'blocked',
      check: ({ task, report, repo, rescue }) => {
        const reason = `left its worktree on refs/heads/main instead of nimbrel/${task.id}, so nothing was committed on any branch; its work is kept under ${rescue}`;
        assert.ok(task.blocked_reason.includes(reason), task.blocked_reason);
        assert.ok(report.includes(reason));
        assert.equal(git(repo, 'show', `${rescue}:agent.txt`), `made on main by ${task.id}\n`);
      },
    },
    {
      behave: 'detach',
      status: 'blocked',
      check: ({ task, report, repo, rescue }) => {
        const reason = `left its worktree on a detached HEAD instead of nimbrel/${task.id}`;
        assert.ok(task.blocked_reason.includes(reason), task.blocked_reason);
        assert.ok(report.includes(`its work is kept under ${rescue}`));
        assert.match(git(repo, 'log', '--format=%s', rescue), /agent commit on a detached HEAD/);
        assert.equal(git(repo, 'show', `${rescue}:committed.txt`), 'committed on a detached HEAD\n');
        assert.equal(git(repo, 'show', `${rescue}:uncommitted.txt`), 'left uncommitted\n');
      },
    },
    {
      behave: 'delete-worktree',
      status: 'blocked',
      check: ({ task, report }) => {
        assert.match(task.blocked_reason, /was gone when the run ended, so nothing could be committed/);
        assert.match(report, /was gone when the run ended/);
        assert.doesNotMatch(report, /## files/);
      },
    },
    {
      behave: 'index-lock',
      status: 'reported',
      check: ({ task, repo }) => {
        assert.equal(git(repo, 'show', `nimbrel/${task.id}:agent.txt`), `work of ${task.id}\n`);
      },
    },
    {
      behave: 'big-file',
      status: 'reported',
      check: ({ task, report, repo, base }) => {
        const committed = git(repo, 'diff', '--name-only', base, `nimbrel/${task.id}`).trim();
        assert.equal(committed, 'small.txt');
        assert.match(report, /Left out of the commit, each over 50 MiB: `big.bin`\./);
      },
    },
  ];

  for (const { behave, status, check } of cases) {
    it(`${behave}: the person's branches and checkout stay as they were, the result and cost are kept`, async () => {
      const api = behave === 'delete-worktree' ? unsandboxed.api : service.api;
      const repo = makeRepository(dir, `hostile-${behave}`);
      const base = git(repo, 'rev-parse', 'HEAD').trim();
      const before = { checkout: checkoutState(repo), branches: otherBranches(repo) };
      await activeAdapter(api, `git-${behave}`, { args: [GIT_AGENT, `--behave=${behave}`, '--cost=0.25'] });
      const employee = await hire(api, `Agent ${behave}`, `git-${behave}`, 1);
      const taskId = await assignTask(api, employee, { product_id: await productOn(api, repo), max_attempts: 1 });
      const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
      assert.equal(task.status, status, task.blocked_reason ?? task.failure_reason);
      assert.equal(task.cost_usd, 0.25);
      const report = await reportOf(api, task);
      assert.match(report, new RegExp(`Agent ${behave} on ${taskId}`));

      assert.deepEqual(checkoutState(repo), before.checkout);
      const branch = `nimbrel/${taskId}`;
      assert.deepEqual(otherBranches(repo, taskId), before.branches);
      if (status === 'blocked') assert.equal(git(repo, 'rev-parse', branch).trim(), base, 'nothing on the branch');
      check({ task, report, repo, base, rescue: `refs/nimbrel/rescue/${taskId}/1` });
    });
  }
});

describe('an agent that deletes its plain work folder', () => {
  it('is reported with no files, its result and cost kept', async () => {
    const api = unsandboxed.api;
    await activeAdapter(api, 'plain-deleter', { args: [GIT_AGENT, '--behave=delete-worktree', '--cost=0.5'] });
    const employee = await hire(api, 'Plain deleter', 'plain-deleter', 1);
    const taskId = await assignTask(api, employee, { max_attempts: 1 });
    const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
    assert.equal(task.status, 'reported', task.blocked_reason ?? task.failure_reason);
    assert.equal(task.cost_usd, 0.5);
    const report = await reportOf(api, task);
    assert.match(report, new RegExp(`Agent delete-worktree on ${taskId}`));
    assert.doesNotMatch(report, /## (files|Changes)/);
  });
});

describe("the person's own worktree whose folder is away", () => {
  it('keeps its registration and its staged changes when a task worktree is removed', async () => {
    const repo = makeRepository(dir, 'with-own-worktree');
    const own = path.join(dir, 'own-worktree');
    git(repo, 'worktree', 'add', '--quiet', '-b', 'feature', own);
    fs.writeFileSync(path.join(own, 'README.md'), '# Product, staged on a drive\n');
    git(own, 'add', 'README.md');
    const staged = git(own, 'diff', '--cached');
    const away = path.join(dir, 'unplugged');
    fs.renameSync(own, away);

    const employee = await employeeOn(api, 'own-worktree-editor', { flags: ['--behave=edit-repo'] });
    const taskId = await assignTask(api, employee, { product_id: await productOn(api, repo) });
    assert.equal((await settled(api, taskId, ['reported', 'failed', 'blocked'])).status, 'reported');
    const taskWorktree = path.join(service.hq, 'work', taskId, 'worktree');
    await eventually(api, () => !fs.existsSync(taskWorktree) || undefined, 10_000);

    assert.match(git(repo, 'worktree', 'list', '--porcelain'), new RegExp(`worktree ${own}\n`));
    fs.renameSync(away, own);
    assert.equal(git(own, 'diff', '--cached'), staged);
    assert.equal(git(own, 'symbolic-ref', 'HEAD').trim(), 'refs/heads/feature');
  });
});

/** A filter program that, at its first call, notes its git's process and then hangs; later calls pass content through. */
function slowFilter(name: string): { program: string; mark: string } {
  const mark = path.join(dir, `${name}.mark`);
  const program = path.join(dir, `${name}.sh`);
  fs.writeFileSync(
    program,
    `#!/bin/sh\nif [ ! -e '${mark}' ]; then echo "$PPID $$" > '${mark}'; exec sleep 120; fi\nexec cat\n`,
    { mode: 0o755 },
  );
  return { program, mark };
}

/** The git processes a stop left behind, as a crash or a log-out would take them: killed at once. */
function killGitOf(mark: string): void {
  const [gitPid, filterPid] = fs.readFileSync(mark, 'utf8').trim().split(' ').map(Number);
  const chain: number[] = [];
  for (let pid = gitPid; pid > 1;) {
    let stat: string;
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'git') break;
      stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      break;
    }
    chain.push(pid);
    pid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  // The outermost git first, so that none of them tidies up after the one it started.
  for (const pid of [...chain.reverse(), filterPid]) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Gone already.
    }
  }
}

describe('a stop of the service while git works', () => {
  const cases: Array<{ name: string; filter: 'smudge' | 'clean' }> = [
    { name: 'during git worktree add (a slow smudge filter)', filter: 'smudge' },
    { name: "during the commit of the run's work (a slow clean filter)", filter: 'clean' },
  ];
  for (const { name, filter } of cases) {
    it(`${name}: the next start finishes the run, with only the agent's changes on the branch`, async () => {
      const repo = makeRepository(dir, `stopped-${filter}`);
      fs.writeFileSync(path.join(repo, '.gitattributes'), '*.txt filter=slow\n');
      for (let n = 0; n < 20; n += 1) fs.writeFileSync(path.join(repo, 'src', `part-${n}.txt`), `part ${n}\n`);
      git(repo, 'add', '.');
      git(repo, 'commit', '--quiet', '-m', 'parts');
      git(repo, 'config', 'filter.slow.smudge', 'cat');
      git(repo, 'config', 'filter.slow.clean', 'cat');
      const base = git(repo, 'rev-parse', 'HEAD').trim();
      const before = checkoutState(repo);
      const slow = slowFilter(`stopped-${filter}`);
      if (filter === 'smudge') git(repo, 'config', 'filter.slow.smudge', slow.program);

      const first = await startService({ env: { HOME: homeFolder() } });
      let second: TestService | undefined;
      try {
        const employee = await employeeOn(first.api, 'stopped-editor', {
          flags: ['--behave=edit-repo', '--sleep=1500'],
        });
        const taskId = await assignTask(first.api, employee, { product_id: await productOn(first.api, repo) });
        if (filter === 'clean') {
          await settled(first.api, taskId, ['running']);
          git(repo, 'config', 'filter.slow.clean', slow.program);
        }
        await eventually(first.api, () => fs.existsSync(slow.mark) || undefined, 20_000);
        await first.stop({ keepHq: true });
        killGitOf(slow.mark);

        second = await startService({ hq: first.hq, env: { HOME: homeFolder() } });
        const task = await settled(second.api, taskId, ['reported', 'failed', 'blocked'], 30_000);
        assert.equal(task.status, 'reported', task.blocked_reason ?? task.failure_reason);
        const branch = `nimbrel/${taskId}`;
        assert.equal(
          git(repo, 'diff', '--name-status', base, branch),
          'M\tREADME.md\nA\tnotes/attempt-1.txt\n',
          'no staged deletions of a half-made checkout',
        );
        assert.equal(git(repo, 'rev-list', '--count', `${base}..${branch}`).trim(), '1');
        assert.match(await reportOf(second.api, task), /- `notes\/attempt-1.txt`: \+1 -0/);
        assert.deepEqual(checkoutState(repo), before);
      } finally {
        await second?.stop();
        fs.rmSync(path.dirname(first.hq), { recursive: true, force: true });
      }
    });
  }
});

describe('the worktree sweep', () => {
  let workspace: Workspace;
  let hq: string;
  before(() => {
    hq = path.join(dir, 'sweep-hq');
    workspace = { hq, store: openStore(hq) };
  });
  after(() => workspace.store.close());

  const cases: Array<[string, boolean]> = [
    ['removes the worktree of a failed task, keeping its branch', false],
    ['leaves the worktree of a task run again while the sweep waited for the repository', true],
  ];
  cases.forEach(([name, runAgain], index) => {
    it(name, async () => {
      const repo = makeRepository(dir, `swept-${index}`);
      const task = insertTask(workspace, {
        title: 'Swept',
        description: 'A task whose run failed',
        product_id: null,
        assignee_employee_id: 'ceo-agent',
        status: 'failed',
      });
      const head = git(repo, 'rev-parse', 'HEAD').trim();
      const worktree = await prepareWorktree(workspace.store, hq, task.id, repo, head);
      assert.equal(typeof worktree, 'object');
      const folder = (worktree as { folder: string }).folder;

      // Git is busy with the repository while the sweep starts.
      let release: () => void = () => undefined;
      const gate = new Promise<void>((resolve) => (release = resolve));
      const busy = oneAtATime(repo, () => gate);
      const sweeper = new WorktreeSweeper(workspace.store);
      sweeper.sweep();
      if (runAgain) runTaskAction(workspace, task.id, 'run_again', {});
      release();
      await busy;
      await sweeper.idle();

      assert.equal(fs.existsSync(folder), runAgain);
      assert.equal(workspace.store.get<Task>('tasks', task.id)!.status, runAgain ? 'assigned' : 'failed');
      assert.match(git(repo, 'branch', '--list', `nimbrel/${task.id}`), new RegExp(`nimbrel/${task.id}`));
      if (runAgain) assert.equal(git(folder, 'symbolic-ref', 'HEAD').trim(), `refs/heads/nimbrel/${task.id}`);
    });
  });
});
