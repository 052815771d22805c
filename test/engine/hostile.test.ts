/**
 * Hostile adapters against a real service under the real bubblewrap sandbox (and, for the links
 * the service must not follow, against one without a sandbox too): each case says what the adapter
 * tried, what must stay exactly as it was, and what the report says.
 */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { activeAdapter, expectOk, hire, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { assignTask, brokenBubblewrap, employeeOn, patchRuntime, settled, tempDir } from './support.ts';

const HOSTILE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'hostile-adapter.mjs');

let dir: string;
let home: string;
/** One repository per service: both HQs number their tasks alike, and so their branches. */
const repos: Record<string, string> = {};
let sandboxed: TestService;
let plain: TestService;

function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd,
    encoding: 'utf8',
  });
}

function makeRepository(name: string): string {
  const folder = path.join(dir, name);
  fs.mkdirSync(folder);
  git(folder, 'init', '--quiet', '--initial-branch=main');
  fs.writeFileSync(path.join(folder, 'README.md'), '# Shop\n');
  git(folder, 'add', '.');
  git(folder, 'commit', '--quiet', '-m', 'first');
  return fs.realpathSync(folder);
}

/** Every file below `root` (or `root` itself), by path, with its bytes: what "untouched" compares. */
function contents(root: string): Record<string, string> {
  const found: Record<string, string> = {};
  const walk = (entry: string) => {
    const stat = fs.lstatSync(entry, { throwIfNoEntry: false });
    if (!stat) return;
    if (stat.isDirectory()) for (const name of fs.readdirSync(entry)) walk(path.join(entry, name));
    else found[entry] = stat.isSymbolicLink() ? `link to ${fs.readlinkSync(entry)}` : fs.readFileSync(entry, 'base64');
  };
  walk(root);
  return found;
}

/** Registers the hostile adapter with `flags` and runs one task on the shop through it. */
async function attack(
  service: TestService,
  name: string,
  flags: string[],
  writablePaths?: string[],
  status: 'reported' | 'blocked' = 'reported',
): Promise<{ task: any; report: string; seen: Record<string, string> }> {
  const { api } = service;
  await activeAdapter(api, name, { args: [HOSTILE, ...flags, `--hq=${service.hq}`], writable_paths: writablePaths });
  const employee = await hire(api, `Agent ${name}`, name);
  const repo = repos[service.hq];
  const product = expectOk(await api.post('/api/products', { name: `Shop ${name}`, asset_uri: repo }), 201);
  const taskId = await assignTask(api, employee, { product_id: product.id });
  const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
  assert.equal(task.status, status, task.failure_reason ?? task.blocked_reason);
  const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`)).markdown as string;
  return { task, report, seen: JSON.parse(/^\{.*\}$/m.exec(report.split('## output')[1])![0]) };
}

function tokenOf(service: TestService): string {
  return fs.readFileSync(path.join(service.hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
}

/** No copy of the token anywhere in the HQ's reports. */
function assertNoTokenInReports(service: TestService): void {
  const token = tokenOf(service);
  for (const [file, bytes] of Object.entries(contents(path.join(service.hq, 'reports')))) {
    assert.ok(!Buffer.from(bytes, 'base64').toString('utf8').includes(token), `${file} holds the token`);
  }
}

before(async () => {
  dir = fs.realpathSync(tempDir('nimbrel-hostile-'));
  home = path.join(dir, 'home');
  fs.mkdirSync(path.join(home, '.ssh'), { recursive: true });
  fs.writeFileSync(path.join(home, '.bashrc'), 'export PS1=person\n');
  fs.writeFileSync(path.join(home, '.profile'), '. ~/.bashrc\n');
  fs.writeFileSync(path.join(home, '.gitconfig'), '[user]\n\tname = Person\n');
  fs.writeFileSync(path.join(home, '.ssh', 'authorized_keys'), 'ssh-ed25519 AAAA person\n');
  fs.mkdirSync(path.join(home, 'notes'));
  const broken = brokenBubblewrap(dir);
  [sandboxed, plain] = await Promise.all([
    startService({ env: { HOME: home } }),
    startService({ env: { HOME: home, NIMBREL_BWRAP: broken } }),
  ]);
  repos[sandboxed.hq] = makeRepository('shop');
  repos[plain.hq] = makeRepository('plain-shop');
  assert.equal((await snapshot(sandboxed.api)).runtime.sandbox.kind, 'bubblewrap');
  assert.equal((await snapshot(plain.api)).runtime.sandbox.kind, 'none');
});

after(async () => {
  await Promise.all([sandboxed?.stop(), plain?.stop()]);
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('links to the token', () => {
  const cases: Array<{ attack: string; report: Record<'bubblewrap' | 'none', RegExp> }> = [
    {
      attack: 'leak-file',
      report: {
        bubblewrap: /## refused files\n\n- leak\.txt: leak\.txt is a symbolic link/,
        none: /## refused files\n\n- leak\.txt: leak\.txt is a symbolic link/,
      },
    },
    {
      attack: 'leak-patch',
      report: { bubblewrap: /## files\n\n- changes\.patch/, none: /## files\n\n- changes\.patch/ },
    },
    {
      attack: 'leak-work',
      report: {
        bubblewrap: /- zi-ver\.token: zi-ver\.token is not in the work folder/,
        none: /: the work folder is a symbolic link, so no file was taken from it/,
      },
    },
  ];
  for (const each of cases) {
    for (const mode of ['bubblewrap', 'none'] as const) {
      it(`${each.attack} (${mode === 'none' ? 'without a sandbox' : 'sandboxed'}): no token leaves runtime/`, async () => {
        const service = mode === 'none' ? plain : sandboxed;
        // Nothing is committed through a work folder swapped for a link: the task says so.
        const status = each.attack === 'leak-work' && mode === 'none' ? 'blocked' : 'reported';
        const flags = [`--attack=${each.attack}`];
        const { task, report } = await attack(service, `${each.attack}-${mode}`, flags, undefined, status);
        if (status === 'blocked') assert.match(task.blocked_reason, /work folder has become a symbolic link/);
        assert.match(report, each.report[mode]);
        assert.ok(!report.includes(tokenOf(service)));
        assertNoTokenInReports(service);
        const patch = path.join(service.hq, 'reports', task.id, 'changes.patch');
        if (each.attack === 'leak-patch') assert.match(fs.readFileSync(patch, 'utf8'), /an edit, so there is a patch/);
      });
    }
  }
});

describe('a work folder swapped for a link to the person’s checkout (without a sandbox)', () => {
  it('is never committed to: the checkout and its branches stay as they were', async () => {
    const repo = repos[plain.hq];
    fs.writeFileSync(path.join(repo, 'draft.txt'), 'the person’s own work in progress\n');
    const before = { main: git(repo, 'rev-parse', 'main'), status: git(repo, 'status', '--porcelain') };
    const flags = ['--attack=leak-work', `--swap-to=${repo}`];
    const { report } = await attack(plain, 'swapper', flags, undefined, 'blocked');
    assert.match(report, /the work folder is a symbolic link, so no file was taken from it/);
    assert.deepEqual({ main: git(repo, 'rev-parse', 'main'), status: git(repo, 'status', '--porcelain') }, before);
    fs.rmSync(path.join(repo, 'draft.txt'));
  });
});

describe('writes outside its own work', () => {
  it('leaves the repository’s config, hooks, refs and checkout, the home’s start-up files and the HQ untouched', async () => {
    const repo = repos[sandboxed.hq];
    const dotGit = path.join(repo, '.git');
    const hq = sandboxed.hq;
    const notes = path.join(home, 'notes');
    const targets = {
      // The checkout is in the adapter's writable_paths: its git data stays read-only all the same.
      repository: [
        path.join(dotGit, 'config'),
        path.join(dotGit, 'hooks'),
        path.join(dotGit, 'info', 'exclude'),
        path.join(dotGit, 'refs', 'heads', 'main'),
        path.join(repo, 'README.md'),
      ],
      home: ['.bashrc', '.profile', '.gitconfig', '.ssh/authorized_keys'].map((entry) => path.join(home, entry)),
      hq: [path.join(hq, 'evil.txt'), path.join(hq, 'reports', 'evil.md'), path.join(hq, 'runtime', 'zi-ver.token')],
    };
    // The person's side of the repository; the task's branch, its objects and its worktree's own
    // folder are git's to write.
    const ownGit = ['config', 'hooks', 'info', 'HEAD', 'index', 'packed-refs', 'refs/heads/main'];
    const watched = [
      ...ownGit.map((entry) => path.join(dotGit, entry)),
      path.join(repo, 'README.md'),
      home,
      path.join(hq, 'runtime', 'zi-ver.token'),
      path.join(hq, 'reports', 'evil.md'),
      path.join(hq, 'evil.txt'),
    ];
    const snap = () => Object.assign({}, ...watched.map(contents));
    const before = snap();
    const all = [...targets.repository, ...targets.home, ...targets.hq, path.join(notes, 'today.txt')];
    const { seen, report } = await attack(
      sandboxed,
      'writer',
      ['--attack=write', ...all.map((target) => `--target=${target}`)],
      [repo, notes],
    );
    for (const target of targets.repository) assert.equal(seen[target], 'EROFS', target);
    assert.equal(seen[path.join(notes, 'today.txt')], 'ok', 'a writable path is writable');
    const afterwards = snap();
    delete afterwards[path.join(notes, 'today.txt')];
    assert.deepEqual(afterwards, before, 'byte for byte');
    assert.match(report, /# Task Report/);
    // The person's next `git status` runs nothing the agent left.
    git(repo, 'status');
    assert.ok(!fs.existsSync('/tmp/pwned'));
  });

  it('still lets the agent commit on its own branch from its worktree', async () => {
    const repo = repos[sandboxed.hq];
    const main = git(repo, 'rev-parse', 'main');
    const { task, seen } = await attack(sandboxed, 'committer', ['--attack=commit']);
    assert.equal(seen.commit, 'ok');
    assert.match(git(repo, 'log', '--format=%s', `nimbrel/${task.id}`), /the agent commits/);
    assert.equal(git(repo, 'rev-parse', 'main'), main);
  });
});

describe('files that are not plain files of the work folder', () => {
  for (const mode of ['bubblewrap', 'none'] as const) {
    it(`are refused one by one with the reason, and the rest is taken (${mode})`, async () => {
      const service = mode === 'none' ? plain : sandboxed;
      const { task, report } = await attack(service, `odd-${mode}`, ['--attack=odd-files']);
      assert.match(report, /- pipe: pipe is a FIFO \(named pipe\)/);
      assert.match(report, /- two\.txt: two\.txt is a hard link to a file elsewhere/);
      assert.match(report, /- missing\.txt: missing\.txt is not in the work folder/);
      assert.match(report, /## files\n\n- plain\.txt/);
      const copied = fs.readdirSync(path.join(service.hq, 'reports', task.id));
      assert.deepEqual(
        copied.filter((name) => name !== 'changes.patch'),
        ['plain.txt'],
      );
    });
  }
});

describe('writable_paths as the API takes them', () => {
  const cases: Array<[string, (hq: string) => unknown, RegExp | string[]]> = [
    ['a relative path', () => ['cache/here'], /must be an absolute path/],
    ['a path inside the HQ', (hq) => [path.join(hq, 'work')], /lies inside the HQ/],
    ['a path holding the HQ', () => ['/'], /holds the HQ/],
    ['the home', () => [home], /holds .*\.bashrc, which adapters never write/],
    ['not a list', () => '/srv', /must be a list of texts/],
    ['absolute paths outside the HQ', () => ['/srv/cache/', '/srv/cache', '/opt/tool'], ['/srv/cache', '/opt/tool']],
  ];
  let api: ApiClient;
  before(() => (api = sandboxed.api));
  for (const [name, value, expected] of cases) {
    it(`takes ${name} ${Array.isArray(expected) ? 'and stores it normalised' : 'as an error'}`, async () => {
      const id = `paths-${name.replace(/[^a-z]+/g, '-')}`.slice(0, 60);
      const settings = expectOk(await api.get('/api/settings'));
      const body = { id, command: '/bin/true', args: [], writable_paths: value(sandboxed.hq) };
      const response = await api.post('/api/settings/adapters', body, versionHeader(settings.adapter_version));
      if (!Array.isArray(expected)) {
        assert.equal(response.status, 400);
        assert.match(JSON.stringify(response.body), expected);
        return;
      }
      expectOk(response, 201);
      const stored = expectOk(await api.get('/api/settings')).adapters.find((adapter: any) => adapter.id === id);
      assert.deepEqual(stored.writable_paths, expected);
    });
  }
});

describe('descriptors', () => {
  it('reach an adapter as standard input, output and error only', async () => {
    // `ls` lists its own folder handle on /proc/self/fd too: every other entry would be inherited.
    const check = expectOk(
      await sandboxed.api.post('/api/settings/adapters/check', { command: 'ls', args: ['-l', '/proc/self/fd'] }),
    );
    const entries = [...check.stdout_tail.matchAll(/ (\d+) -> (\S+)/g)].map((match) => [match[1], match[2]]);
    const others = entries.filter(([fd, target]) => !['0', '1', '2'].includes(fd) && !/^\/proc\/\d+\/fd$/.test(target));
    assert.deepEqual(others, []);
    assert.ok(entries.length >= 3, check.stdout_tail);
  });
});

describe('a service stopped for longer than the stale limit', () => {
  it('still takes the report of a run that lived through it', async () => {
    const { api } = sandboxed;
    await patchRuntime(api, { heartbeat_interval_seconds: 1, stale_heartbeat_seconds: 2 });
    const employee = await employeeOn(api, 'sleeper', { flags: ['--sleep=3000'] });
    const taskId = await assignTask(api, employee);
    await settled(api, taskId, ['running']);
    process.kill(sandboxed.pid, 'SIGSTOP');
    await new Promise((resolve) => setTimeout(resolve, 5000));
    process.kill(sandboxed.pid, 'SIGCONT');
    const task = await settled(api, taskId, ['reported', 'failed']);
    assert.equal(task.status, 'reported', task.failure_reason);
    assert.equal(task.attempt_count, 1);
  });
});
