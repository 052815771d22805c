/**
 * Reviewing and landing a task's branch through the real service and real git: the listing and
 * diffs against git's own, changes requested on the same branch, every case of a merge into the
 * person's repository, and discarding. Where the app must not touch the repository, its refs,
 * index and files are compared byte for byte.
 */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { expectError, expectOk, snapshot, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;
let employee: string;
let dumpFile: string;

function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd,
    encoding: 'utf8',
  });
}

let repoCount = 0;
/** The fixture repository: a README, an app file and an ignore rule, on main. */
function makeRepository(): string {
  repoCount += 1;
  const repo = path.join(dir, `repo-${repoCount}`);
  fs.mkdirSync(repo);
  git(repo, 'init', '--quiet', '--initial-branch=main');
  fs.writeFileSync(path.join(repo, 'README.md'), '# Product\n');
  fs.writeFileSync(path.join(repo, '.gitignore'), 'build/\n');
  fs.mkdirSync(path.join(repo, 'src'));
  fs.writeFileSync(path.join(repo, 'src', 'app.txt'), 'line one\nline two\nline three\n');
  git(repo, 'add', '.');
  git(repo, 'commit', '--quiet', '-m', 'first');
  return fs.realpathSync(repo);
}

/** Every byte git and the person could see: refs, HEAD, the index file and each working file. */
function fingerprint(repo: string): Record<string, string> {
  const hash = (bytes: Buffer) => crypto.createHash('sha256').update(bytes).digest('hex');
  const seen: Record<string, string> = {
    refs: git(repo, 'for-each-ref', '--format=%(refname) %(objectname)'),
    head: fs.readFileSync(path.join(repo, '.git', 'HEAD'), 'utf8'),
    index: hash(fs.readFileSync(path.join(repo, '.git', 'index'))),
  };
  const walk = (folder: string) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.name === '.git') continue;
      if (entry.isDirectory()) walk(full);
      else seen[path.relative(repo, full)] = hash(fs.readFileSync(full));
    }
  };
  walk(repo);
  return seen;
}

/** The fingerprint less the refs, for the cases whose job is to move refs only. */
function withoutRefs(seen: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(seen).filter(([name]) => name !== 'refs'));
}

/** A task on a product in `repo`, run once by the editing fake adapter to reported. */
async function reportedTask(repo: string): Promise<string> {
  const productId = expectOk(
    await api.post('/api/products', { name: `Product ${path.basename(repo)}`, asset_uri: repo }),
    201,
  ).id;
  const taskId = await assignTask(api, employee, { product_id: productId });
  const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
  assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
  // The service removes the task's worktree once it reported; the cases below start after that.
  const deadline = Date.now() + 10_000;
  while (git(repo, 'worktree', 'list').includes(`[nimbrel/${taskId}]`)) {
    assert.ok(Date.now() < deadline, 'the task worktree was not removed');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return taskId;
}

async function changes(taskId: string): Promise<any> {
  return expectOk(await api.get(`/api/tasks/${taskId}/changes`));
}

async function act(taskId: string, action: string, payload: Record<string, unknown> = {}) {
  return api.post(`/api/tasks/${taskId}/action`, { action, payload });
}

/** Commits on the task branch from outside the app, through a worktree of the test's own. */
function commitOnBranch(repo: string, branch: string, change: (folder: string) => void): void {
  const folder = path.join(dir, `outside-${crypto.randomUUID()}`);
  git(repo, 'worktree', 'add', '--quiet', folder, branch);
  change(folder);
  git(folder, 'add', '--all');
  git(folder, 'commit', '--quiet', '-m', 'outside change');
  git(repo, 'worktree', 'remove', folder);
}

before(async () => {
  dir = tempDir('nimbrel-review-');
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  service = await startService({ env: { HOME: home } });
  api = service.api;
  // A folder of its own: the adapter may write it, and it holds none of the home's files.
  fs.mkdirSync(path.join(dir, 'dumps'));
  dumpFile = path.join(dir, 'dumps', 'dump.json');
  employee = await employeeOn(api, 'reviewed', { flags: ['--behave=edit-repo', `--dump=${dumpFile}`] });
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('the changes of a task branch', () => {
  it('lists what git lists, and shows each file as git diff does', async () => {
    const repo = makeRepository();
    const taskId = await reportedTask(repo);
    const branch = `nimbrel/${taskId}`;
    // Renames, deletions and binary files, made on the branch outside the app.
    commitOnBranch(repo, branch, (folder) => {
      git(folder, 'mv', 'src/app.txt', 'src/main.txt');
      fs.appendFileSync(path.join(folder, 'src', 'main.txt'), 'line four\n');
      fs.rmSync(path.join(folder, '.gitignore'));
      fs.writeFileSync(path.join(folder, 'logo.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 0, 255]));
    });
    const base = git(repo, 'rev-parse', 'main').trim();
    const head = git(repo, 'rev-parse', branch).trim();

    const listed = await changes(taskId);
    assert.deepEqual(listed.repository, { path: repo, branch, base_branch: 'main', base, head });
    assert.equal(listed.state, 'open');
    assert.deepEqual([listed.ahead, listed.behind, listed.conflicts, listed.truncated], [2, 0, [], false]);

    const numstat = git(repo, 'diff', '--numstat', '-M', base, branch)
      .trim()
      .split('\n')
      .map((line) => line.split('\t'));
    const statuses = git(repo, 'diff', '--name-status', '-M', base, branch).trim().split('\n');
    assert.equal(listed.files.length, numstat.length, JSON.stringify([numstat, listed.files]));
    const renamed = listed.files.find((file: any) => file.status === 'renamed');
    assert.deepEqual(renamed, {
      path: 'src/main.txt',
      old_path: 'src/app.txt',
      status: 'renamed',
      additions: 1,
      deletions: 0,
      binary: false,
    });
    const byPath = Object.fromEntries(listed.files.map((file: any) => [file.path, file]));
    assert.deepEqual(
      statuses.filter((line) => !line.startsWith('R')).map((line) => line.split('\t')),
      [
        ['D', '.gitignore'],
        ['M', 'README.md'],
        ['A', 'logo.png'],
        ['A', 'notes/attempt-1.txt'],
      ],
    );
    assert.deepEqual(
      ['.gitignore', 'README.md', 'logo.png', 'notes/attempt-1.txt'].map((p) => byPath[p].status),
      ['deleted', 'modified', 'added', 'added'],
    );
    assert.equal(byPath['logo.png'].binary, true);
    assert.deepEqual([byPath['README.md'].additions, byPath['README.md'].deletions], [1, 0]);

    for (const file of ['README.md', 'logo.png', 'src/main.txt']) {
      const shown = expectOk(await api.get(`/api/tasks/${taskId}/changes/diff?path=${encodeURIComponent(file)}`));
      const paths = file === 'src/main.txt' ? ['src/app.txt', 'src/main.txt'] : [file];
      assert.deepEqual(shown, {
        path: file,
        diff: git(repo, 'diff', '-M', '--no-color', base, branch, '--', ...paths),
        truncated: false,
      });
    }
    expectError(await api.get(`/api/tasks/${taskId}/changes/diff?path=src/app.txt`), 404, 'ERR_NOT_FOUND');
    expectError(await api.get(`/api/tasks/${taskId}/changes/diff`), 400, 'ERR_VALIDATION');
    expectError(await api.get('/api/tasks/task-none/changes'), 404, 'ERR_NOT_FOUND');

    const patch = await api.get(`/api/tasks/${taskId}/changes/patch`);
    assert.equal(patch.status, 200);
    assert.equal(patch.text, git(repo, 'diff', '--binary', base, branch, '--'));
  });

  it('answers state none and no repository for a task without a branch', async () => {
    const taskId = await assignTask(api, employee, {});
    await settled(api, taskId, ['reported', 'failed', 'blocked']);
    const listed = await changes(taskId);
    assert.deepEqual(listed, {
      task_id: taskId,
      repository: null,
      state: 'none',
      ahead: 0,
      behind: 0,
      conflicts: [],
      files: [],
      truncated: false,
    });
  });
});

describe('request changes', () => {
  it('sends the task back to its employee, on the same branch, with the comment and the files in the prompt', async () => {
    const repo = makeRepository();
    const taskId = await reportedTask(repo);
    const branch = `nimbrel/${taskId}`;
    const firstHead = git(repo, 'rev-parse', branch).trim();
    // A change made outside the app: the next run continues from it.
    commitOnBranch(repo, branch, (folder) => fs.writeFileSync(path.join(folder, 'outside.txt'), 'by hand\n'));
    const outsideHead = git(repo, 'rev-parse', branch).trim();

    expectError(await act(taskId, 'request_changes', { comment: '  ' }), 400, 'ERR_VALIDATION');
    expectError(await act(taskId, 'request_changes', { comment: 'x'.repeat(20_001) }), 400, 'ERR_VALIDATION');
    const comment = 'Use British spelling.\nAnd keep the notes short.';
    const moved = expectOk(await act(taskId, 'request_changes', { comment }));
    assert.equal(moved.status, 'assigned');
    assert.equal(moved.assignee_employee_id, employee);
    expectError(await act(taskId, 'request_changes', { comment }), 409, 'ERR_ACTION_REFUSED');

    const again = await settled(api, taskId, ['reported', 'failed', 'blocked']);
    assert.equal(again.status, 'reported');
    assert.deepEqual(
      again.review_requests.map((request: any) => request.comment),
      [comment],
    );
    const { prompt } = JSON.parse(
      fs.readFileSync(JSON.parse(fs.readFileSync(dumpFile, 'utf8')).env.NIMBREL_REQUEST_FILE, 'utf8'),
    );
    assert.match(prompt, /## Changes requested\n.*\n\n> Use British spelling.\n> And keep the notes short.\n/);
    assert.match(prompt, /Files changed on your branch so far:\n(- .*\n)*- outside.txt \(added\)/);
    // Same branch: both earlier heads are in its history.
    const head = git(repo, 'rev-parse', branch).trim();
    for (const earlier of [firstHead, outsideHead]) git(repo, 'merge-base', '--is-ancestor', earlier, head);
    assert.notEqual(head, outsideHead);
    const events = (await snapshot(api)).events.filter((e: any) => e.entity_id === taskId);
    assert.ok(events.some((e: any) => e.type === 'task.changes_requested'));
  });
});

type MergeCase = {
  name: string;
  strategy?: 'merge' | 'squash';
  /** What the person does to the repository between the run and the merge. */
  arrange?: (repo: string) => void;
  expect: 'merged' | 'dirty' | 'conflict';
};

const MERGE_CASES: MergeCase[] = [
  { name: 'into main checked out in a clean checkout', expect: 'merged' },
  { name: 'squashed into main checked out in a clean checkout', strategy: 'squash', expect: 'merged' },
  {
    name: 'into main checked out nowhere, leaving the checkout on its own branch untouched',
    arrange: (repo) => git(repo, 'checkout', '--quiet', '-b', 'elsewhere'),
    expect: 'merged',
  },
  {
    name: 'squashed into main checked out nowhere',
    strategy: 'squash',
    arrange: (repo) => git(repo, 'checkout', '--quiet', '-b', 'elsewhere'),
    expect: 'merged',
  },
  {
    name: 'refused while the checkout has an edit to a file the merge touches',
    arrange: (repo) => fs.appendFileSync(path.join(repo, 'README.md'), 'my own edit\n'),
    expect: 'dirty',
  },
  {
    name: 'refused while the checkout has a staged change',
    arrange: (repo) => {
      fs.writeFileSync(path.join(repo, 'mine.txt'), 'staged\n');
      git(repo, 'add', 'mine.txt');
    },
    expect: 'dirty',
  },
  {
    name: 'refused while an untracked file stands where the merge adds one',
    arrange: (repo) => {
      fs.mkdirSync(path.join(repo, 'notes'));
      fs.writeFileSync(path.join(repo, 'notes', 'attempt-1.txt'), 'mine\n');
    },
    expect: 'dirty',
  },
  {
    name: 'refused on a conflict with main',
    arrange: (repo) => {
      fs.appendFileSync(path.join(repo, 'README.md'), 'a line on main\n');
      git(repo, 'commit', '--quiet', '-am', 'main moves on');
    },
    expect: 'conflict',
  },
];

describe('merge', () => {
  for (const mergeCase of MERGE_CASES) {
    it(mergeCase.name, async () => {
      const repo = makeRepository();
      const taskId = await reportedTask(repo);
      const branch = `nimbrel/${taskId}`;
      mergeCase.arrange?.(repo);
      const head = git(repo, 'rev-parse', branch).trim();
      const mainBefore = git(repo, 'rev-parse', 'main').trim();
      const before = fingerprint(repo);
      const checkedOut = git(repo, 'symbolic-ref', '--short', 'HEAD').trim();
      const answer = await act(taskId, 'merge', mergeCase.strategy ? { strategy: mergeCase.strategy } : {});

      if (mergeCase.expect !== 'merged') {
        const [code, message] =
          mergeCase.expect === 'dirty'
            ? ['ERR_CHECKOUT_DIRTY', new RegExp(`commit or stash your changes in ${repo} first`)]
            : ['ERR_MERGE_CONFLICT', /conflicts in README\.md/];
        expectError(answer, 409, code, message);
        assert.deepEqual(fingerprint(repo), before);
        const listed = await changes(taskId);
        assert.equal(listed.state, 'open');
        assert.deepEqual(listed.conflicts, mergeCase.expect === 'conflict' ? ['README.md'] : []);
        return;
      }

      const task = expectOk(answer);
      assert.equal(task.status, 'reported');
      const landed = git(repo, 'rev-parse', 'main').trim();
      const parents = git(repo, 'rev-list', '--parents', '-n', '1', landed).trim().split(' ').slice(1);
      assert.deepEqual(parents, mergeCase.strategy === 'squash' ? [mainBefore] : [mainBefore, head]);
      assert.equal(git(repo, 'rev-parse', `${landed}^{tree}`), git(repo, 'rev-parse', `${head}^{tree}`));
      assert.equal(git(repo, 'branch', '--list', branch), '');
      if (mergeCase.strategy === 'squash')
        assert.equal(git(repo, 'rev-parse', `refs/nimbrel/merged/${taskId}`).trim(), head);
      if (checkedOut === 'main') {
        // The person's files follow the merge and nothing is left staged or half-merged.
        assert.match(fs.readFileSync(path.join(repo, 'README.md'), 'utf8'), /changed by attempt 1/);
        assert.equal(git(repo, 'status', '--porcelain'), '');
      } else {
        assert.deepEqual(withoutRefs(fingerprint(repo)), withoutRefs(before));
      }
      const listed = await changes(taskId);
      assert.equal(listed.state, 'merged');
      assert.equal(listed.files.length, 2);
      const events = (await snapshot(api)).events.filter((e: any) => e.entity_id === taskId);
      assert.ok(events.some((e: any) => e.type === 'task.merged' && e.summary.includes(landed)));
      expectError(await act(taskId, 'merge'), 409, 'ERR_ACTION_REFUSED');
    });
  }

  it('reads a branch merged outside the app as merged', async () => {
    const repo = makeRepository();
    const taskId = await reportedTask(repo);
    git(repo, 'merge', '--quiet', '--no-ff', '-m', 'by hand', `nimbrel/${taskId}`);
    const listed = await changes(taskId);
    assert.deepEqual([listed.state, listed.ahead], ['merged', 0]);
    const card = (await snapshot(api)).tasks.find((task: any) => task.id === taskId);
    assert.equal(card.branch.state, 'merged');
  });
});

describe('discard', () => {
  it('keeps the branch under a rescue ref before deleting it, and touches nothing else', async () => {
    const repo = makeRepository();
    const taskId = await reportedTask(repo);
    const branch = `nimbrel/${taskId}`;
    const head = git(repo, 'rev-parse', branch).trim();
    const before = withoutRefs(fingerprint(repo));
    expectOk(await act(taskId, 'discard'));
    assert.equal(git(repo, 'rev-parse', `refs/nimbrel/discarded/${taskId}`).trim(), head);
    assert.equal(git(repo, 'branch', '--list', branch), '');
    assert.deepEqual(withoutRefs(fingerprint(repo)), before);
    const listed = await changes(taskId);
    assert.equal(listed.state, 'discarded');
    assert.equal(listed.repository.head, head);
    expectError(await act(taskId, 'discard'), 409, 'ERR_ACTION_REFUSED');
  });
});

describe("a product's worktree set-up", () => {
  async function taskOnProduct(repo: string, setup: Record<string, unknown>): Promise<any> {
    const productId = expectOk(
      await api.post('/api/products', { name: `Set-up ${path.basename(repo)}`, asset_uri: repo, ...setup }),
      201,
    ).id;
    const taskId = await assignTask(api, employee, { product_id: productId });
    return settled(api, taskId, ['reported', 'failed', 'blocked']);
  }

  function repositoryWithEnv(): string {
    const repo = makeRepository();
    fs.appendFileSync(path.join(repo, '.gitignore'), '.env\n');
    git(repo, 'commit', '--quiet', '-am', 'ignore .env');
    fs.writeFileSync(path.join(repo, '.env'), 'TOKEN=local-only\n');
    return repo;
  }

  it('copies the ignored files in, then runs the set-up command there, and commits neither copy', async () => {
    const repo = repositoryWithEnv();
    const task = await taskOnProduct(repo, {
      copy_files: ['.env', 'missing/.env.local'],
      setup_command: ['sh', '-c', 'cp .env setup-saw.txt && echo set up'],
    });
    assert.equal(task.status, 'reported', task.blocked_reason ?? task.failure_reason);
    const branch = `nimbrel/${task.id}`;
    assert.equal(git(repo, 'show', `${branch}:setup-saw.txt`), 'TOKEN=local-only\n');
    assert.throws(() => git(repo, 'show', `${branch}:.env`));
    const setupLog = path.join(service.hq, 'work', task.id, 'attempt-1.setup.log');
    assert.match(fs.readFileSync(setupLog, 'utf8'), /set up/);
  });

  const BLOCKING: Array<[string, Record<string, unknown>, RegExp]> = [
    [
      'a failing set-up command blocks the task with its last lines',
      { setup_command: ['sh', '-c', 'echo preparing; echo "cannot reach the registry" >&2; exit 3'] },
      /setup command sh -c .* failed \(exit status 3\):\n(.|\n)*cannot reach the registry/,
    ],
    [
      'a copy file git would commit blocks the task',
      { copy_files: ['README.md'] },
      /copy file README\.md is not ignored by git/,
    ],
  ];
  for (const [name, setup, reason] of BLOCKING) {
    it(name, async () => {
      const repo = repositoryWithEnv();
      const task = await taskOnProduct(repo, setup);
      assert.equal(task.status, 'blocked');
      assert.match(task.blocked_reason, reason);
    });
  }

  it('refuses copy files outside the checkout', async () => {
    for (const file of ['/etc/passwd', '../secrets', 'a/../../b']) {
      expectError(
        await api.post('/api/products', { name: 'Escaping', asset_uri: dir, copy_files: [file] }),
        400,
        'ERR_VALIDATION',
      );
    }
  });
});
