import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { parseArgs } from '../src/cli/args';
import { statusCommand } from '../src/cli/status';
import { stopCommand } from '../src/cli/stop';
import {
  freePort,
  makeTempHq,
  pidAlive,
  processGone,
  REPO_ROOT,
  runCli,
  startService,
  waitUntil,
} from './helpers/service';
import { scratchDir } from './helpers/service.ts';

/** Runs a plain node script (no tsx), as an installed copy of the service would run. */
function runNode(args: string[]): Promise<{ code: number; stdout: string; stderr: string }> {
  return new Promise((resolve) => {
    execFile(
      process.execPath,
      args,
      { cwd: REPO_ROOT, env: { ...process.env, NIMBREL_ZI_VER_PORT: '0' }, encoding: 'utf8', timeout: 60_000 },
      (error, stdout, stderr) => resolve({ code: error ? Number(error.code ?? 1) : 0, stdout, stderr }),
    );
  });
}

const runtimeFile = (hq: string, name: string) => path.join(hq, 'runtime', name);
const readRuntime = (hq: string, name: string) => readFileSync(runtimeFile(hq, name), 'utf8').trim();

function portAccepts(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

describe('start, second start, status and stop', () => {
  const hq = makeTempHq();
  after(() => runCli(['stop', '--hq', hq]).then(() => rmSync(path.dirname(hq), { recursive: true, force: true })));

  let first: { pid: number; port: number; url: string };

  test('start creates the HQ, publishes pid, port and a private token, and exits once the port answers', async () => {
    assert.equal(existsSync(hq), false);
    const run = await runCli(['start', '--hq', hq, '--host', '127.0.0.1', '--json']);
    assert.equal(run.code, 0, run.stderr);
    first = JSON.parse(run.stdout);
    assert.equal(run.stderr, '');
    assert.equal((first as any).status, 'running');
    assert.equal((first as any).running, true);
    assert.equal((first as any).hq, hq);
    assert.equal(first.url, `http://127.0.0.1:${first.port}`);
    assert.equal(Number(readRuntime(hq, 'zi-ver.pid')), first.pid);
    assert.equal(Number(readRuntime(hq, 'zi-ver.port')), first.port);
    assert.ok(await portAccepts(first.port), 'the port accepts connections as soon as start has exited');
    assert.ok(pidAlive(first.pid), 'the service outlives the start command');
    const token = readRuntime(hq, 'zi-ver.token');
    assert.ok(token.length >= 32);
    assert.equal(statSync(runtimeFile(hq, 'zi-ver.token')).mode & 0o777, 0o600);
    // start's output lands in the desktop's log, so it never carries the token.
    assert.ok(!run.stdout.includes(token));
  });

  test('a second start reports the running service and keeps it', async () => {
    const token = readRuntime(hq, 'zi-ver.token');
    const run = await runCli(['start', '--hq', hq, '--host', '127.0.0.1', '--json']);
    assert.equal(run.code, 0, run.stderr);
    const second = JSON.parse(run.stdout);
    assert.equal(second.pid, first.pid);
    assert.equal(second.port, first.port);
    assert.equal(readRuntime(hq, 'zi-ver.token'), token);
  });

  test('status carries the token only in the fragment of ui_url', async () => {
    const token = readRuntime(hq, 'zi-ver.token');
    const run = await runCli(['status', '--hq', hq, '--json']);
    assert.equal(run.code, 0, run.stderr);
    const status = JSON.parse(run.stdout);
    assert.deepEqual(
      { running: status.running, pid: status.pid, port: status.port, url: status.url, hq: status.hq },
      { running: true, pid: first.pid, port: first.port, url: first.url, hq },
    );
    const uiUrl = new URL(status.ui_url);
    assert.equal(uiUrl.search, '');
    assert.equal(uiUrl.hash, `#token=${token}`);
  });

  test('stop ends the service, removes the pid file and reports it stopped', async () => {
    const run = await runCli(['stop', '--hq', hq, '--json']);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(JSON.parse(run.stdout).running, false);
    assert.equal(existsSync(runtimeFile(hq, 'zi-ver.pid')), false);
    assert.ok(await waitUntil(() => processGone(first.pid), 3000), 'the process is gone');
    assert.equal(await portAccepts(first.port), false);
  });

  test('stop with nothing running exits 0', async () => {
    const run = await runCli(['stop', '--hq', hq, '--json']);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(JSON.parse(run.stdout).running, false);
  });

  test('every start writes a new token', async () => {
    const before = readRuntime(hq, 'zi-ver.token');
    const run = await runCli(['start', '--hq', hq, '--json']);
    assert.equal(run.code, 0, run.stderr);
    assert.notEqual(readRuntime(hq, 'zi-ver.token'), before);
  });
});

describe('stale pid files', () => {
  test('a pid file naming an unrelated live process: stop leaves that process alone, start replaces the file', async () => {
    const hq = makeTempHq();
    mkdirSync(path.join(hq, 'runtime'), { recursive: true });
    const bystander = spawn(process.execPath, ['-e', 'setTimeout(() => {}, 60000)'], { stdio: 'ignore' });
    try {
      assert.ok(bystander.pid);
      writeFileSync(runtimeFile(hq, 'zi-ver.pid'), `${bystander.pid}\n`);

      const stop = await runCli(['stop', '--hq', hq, '--json']);
      assert.equal(stop.code, 0, stop.stderr);
      assert.ok(pidAlive(bystander.pid), 'a recycled pid is never signalled');
      assert.equal(existsSync(runtimeFile(hq, 'zi-ver.pid')), false);

      writeFileSync(runtimeFile(hq, 'zi-ver.pid'), `${bystander.pid}\n`);
      const start = await runCli(['start', '--hq', hq, '--json']);
      assert.equal(start.code, 0, start.stderr);
      const pid = JSON.parse(start.stdout).pid;
      assert.notEqual(pid, bystander.pid);
      assert.equal(Number(readRuntime(hq, 'zi-ver.pid')), pid);
      assert.ok(pidAlive(bystander.pid));
      assert.equal((await runCli(['stop', '--hq', hq])).code, 0);
    } finally {
      bystander.kill('SIGKILL');
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });

  test('a pid file of a dead process and a service killed with SIGKILL both count as stopped', async () => {
    const service = await startService();
    try {
      process.kill(service.pid, 'SIGKILL');
      assert.ok(await waitUntil(() => processGone(service.pid), 3000));
      const status = await runCli(['status', '--hq', service.hq, '--json']);
      assert.equal(JSON.parse(status.stdout).running, false);
      const restart = await runCli(['start', '--hq', service.hq, '--json']);
      assert.equal(restart.code, 0, restart.stderr);
      assert.notEqual(JSON.parse(restart.stdout).pid, service.pid);
    } finally {
      await service.stop();
    }
  });
});

describe('a service that dies of an uncaught exception', () => {
  test('leaves its pid file for the watcher, reads as stopped and starts again', async () => {
    // A preload that turns SIGUSR2 into an exception nobody catches.
    const dir = scratchDir('nimbrel-throw-');
    const preload = path.join(dir, 'throw-on-usr2.mjs');
    writeFileSync(
      preload,
      "process.on('SIGUSR2', () => setImmediate(() => { throw new Error('thrown for the test'); }));\n",
    );
    const service = await startService({ env: { NODE_OPTIONS: `--import ${preload}` } });
    try {
      process.kill(service.pid, 'SIGUSR2');
      assert.ok(await waitUntil(() => processGone(service.pid), 5000), 'the service died');
      const pidFile = path.join(service.hq, 'runtime', 'zi-ver.pid');
      assert.equal(readFileSync(pidFile, 'utf8').trim(), String(service.pid));
      assert.match(readFileSync(service.logFile, 'utf8'), /uncaught exception[\s\S]*thrown for the test/);
      const status = await runCli(['status', '--hq', service.hq, '--json']);
      assert.equal(JSON.parse(status.stdout).running, false);
      const restart = await runCli(['start', '--hq', service.hq, '--json']);
      assert.equal(restart.code, 0, restart.stderr);
      assert.notEqual(JSON.parse(restart.stdout).pid, service.pid);
    } finally {
      await service.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('a lost pid file', () => {
  test('stop still finds the running service through the service itself and ends it', async () => {
    const service = await startService();
    try {
      rmSync(runtimeFile(service.hq, 'zi-ver.pid'));
      const run = await runCli(['stop', '--hq', service.hq, '--json']);
      assert.equal(run.code, 0, run.stderr);
      assert.ok(await waitUntil(() => processGone(service.pid), 3000), 'the service ended');
    } finally {
      if (!processGone(service.pid)) process.kill(service.pid, 'SIGKILL');
      await service.stop();
    }
  });
});

describe('a service that runs but does not answer', () => {
  test('is stopped (SIGTERM, then SIGKILL) and replaced by the next start', async () => {
    const service = await startService();
    try {
      process.kill(service.pid, 'SIGSTOP');
      const run = await runCli(['start', '--hq', service.hq, '--json']);
      assert.equal(run.code, 0, run.stderr);
      const replacement = JSON.parse(run.stdout);
      assert.notEqual(replacement.pid, service.pid);
      assert.ok(await waitUntil(() => processGone(service.pid), 3000), 'the frozen service was killed');
      assert.equal(Number(readRuntime(service.hq, 'zi-ver.pid')), replacement.pid);
    } finally {
      if (!processGone(service.pid)) process.kill(service.pid, 'SIGKILL');
      await service.stop();
    }
  });
});

describe('a service slow to answer right after it reported ready', () => {
  test('is waited for, and start reports it running', async () => {
    // The service's loop is held for 2.5 s just after its ready report, longer than one identity probe.
    const dir = scratchDir('nimbrel-busy-');
    const preload = path.join(dir, 'busy-after-ready.cjs');
    writeFileSync(
      preload,
      `const send = process.send && process.send.bind(process);
if (send) process.send = (message, ...rest) => {
  const sent = send(message, ...rest);
  if (message && message.type === 'ready') setImmediate(() => { const end = Date.now() + 2500; while (Date.now() < end); });
  return sent;
};
`,
    );
    const hq = makeTempHq();
    try {
      const run = await runCli(['start', '--hq', hq, '--json'], { env: { NODE_OPTIONS: `--require ${preload}` } });
      assert.equal(run.code, 0, run.stderr);
      assert.equal(JSON.parse(run.stdout).running, true);
    } finally {
      await runCli(['stop', '--hq', hq]);
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('port choice', () => {
  test('binds the preferred port when it is free', async () => {
    const port = await freePort();
    const service = await startService({ env: { NIMBREL_ZI_VER_PORT: String(port) } });
    try {
      assert.equal(service.port, port);
      assert.equal(Number(readRuntime(service.hq, 'zi-ver.port')), port);
    } finally {
      await service.stop();
    }
  });

  test('falls back to a free port when the preferred one is taken, and writes the port it bound', async () => {
    const blocker = net.createServer();
    await new Promise<void>((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    const taken = (blocker.address() as net.AddressInfo).port;
    try {
      const service = await startService({ env: { NIMBREL_ZI_VER_PORT: String(taken) } });
      try {
        assert.notEqual(service.port, taken);
        assert.equal(Number(readRuntime(service.hq, 'zi-ver.port')), service.port);
        assert.ok(await portAccepts(service.port));
        const identity = await service.api.get('/service/identity');
        assert.equal(identity.body.pid, service.pid);
      } finally {
        await service.stop();
      }
    } finally {
      blocker.close();
    }
  });
});

describe('one service per HQ', () => {
  test('starts racing for the same HQ all end with the same single service', async () => {
    const hq = makeTempHq();
    try {
      const runs = await Promise.all([0, 1, 2].map(() => runCli(['start', '--hq', hq, '--json'])));
      for (const run of runs) assert.equal(run.code, 0, run.stderr);
      const pids = new Set(runs.map((run) => JSON.parse(run.stdout).pid));
      assert.equal(pids.size, 1);
    } finally {
      await runCli(['stop', '--hq', hq]);
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });
});

describe('the bundle', () => {
  test('runs start, status and stop as node dist/cli.js from the checkout', async () => {
    // Built beside the checkout's node_modules, where better-sqlite3 (kept external) is found.
    mkdirSync(path.join(REPO_ROOT, '.cache'), { recursive: true });
    const outdir = mkdtempSync(path.join(REPO_ROOT, '.cache', 'bundle-'));
    const hq = makeTempHq();
    try {
      const built = await runNode([
        path.join(REPO_ROOT, 'scripts', 'build-service.mjs'),
        '--outfile',
        path.join(outdir, 'cli.js'),
      ]);
      assert.equal(built.code, 0, built.stderr);
      const bundle = path.join(outdir, 'cli.js');
      const start = await runNode([bundle, 'start', '--hq', hq, '--json']);
      assert.equal(start.code, 0, start.stderr);
      const { pid, port } = JSON.parse(start.stdout);
      assert.ok(await portAccepts(port));
      assert.ok(readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(bundle), 'the service runs from the bundle');
      const status = await runNode([bundle, 'status', '--hq', hq, '--json']);
      assert.equal(JSON.parse(status.stdout).running, true);
      const stop = await runNode([bundle, 'stop', '--hq', hq, '--json']);
      assert.equal(stop.code, 0, stop.stderr);
      assert.equal(JSON.parse(stop.stdout).running, false);
    } finally {
      await runCli(['stop', '--hq', hq]);
      rmSync(outdir, { recursive: true, force: true });
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });
});

describe('failures exit non-zero with one line on standard error', () => {
  const scratch = scratchDir('nimbrel-cli-');
  const aFile = path.join(scratch, 'a-file');
  writeFileSync(aFile, 'not a directory');
  after(() => rmSync(scratch, { recursive: true, force: true }));

  const cases: Array<{ name: string; args: string[]; code: number; stderr: RegExp }> = [
    { name: 'unknown command', args: ['launch', '--hq', scratch], code: 2, stderr: /Unknown command "launch"/ },
    { name: 'missing --hq', args: ['start'], code: 2, stderr: /--hq is required/ },
    { name: 'unknown option', args: ['status', '--hq', scratch, '--port', '1'], code: 2, stderr: /Unknown argument/ },
    {
      name: 'non-loopback host',
      args: ['start', '--hq', scratch, '--host', '0.0.0.0'],
      code: 1,
      stderr: /only listens on 127\.0\.0\.1/,
    },
    {
      name: 'missing UI source',
      args: ['start', '--hq', scratch, '--source', path.join(scratch, 'nope')],
      code: 1,
      stderr: /UI source directory not found/,
    },
    { name: 'HQ that is a file', args: ['start', '--hq', aFile], code: 1, stderr: /Cannot create the HQ/ },
  ];
  for (const { name, args, code, stderr } of cases) {
    test(name, async () => {
      const run = await runCli(args);
      assert.equal(run.code, code);
      assert.match(run.stderr, stderr);
      assert.equal(run.stderr.trimEnd().split('\n').length, 1, 'one line');
    });
  }
});

describe('a service that fails while starting', () => {
  test('start exits 1 with the reason on one line, the details go to zi-ver.log, nothing is left running', async () => {
    const hq = makeTempHq();
    try {
      mkdirSync(hq, { recursive: true });
      writeFileSync(path.join(hq, 'state'), 'a file where the store wants its directory');
      const run = await runCli(['start', '--hq', hq, '--json']);
      assert.equal(run.code, 1);
      assert.match(run.stderr, /^Nimbrel ZI Ver failed to start: .*state/);
      assert.equal(run.stderr.trimEnd().split('\n').length, 1);
      assert.equal(run.stdout, '');
      assert.match(readFileSync(runtimeFile(hq, 'zi-ver.log'), 'utf8'), /start failed/);
      assert.equal(existsSync(runtimeFile(hq, 'zi-ver.pid')), false);
      const status = await runCli(['status', '--hq', hq, '--json']);
      assert.equal(JSON.parse(status.stdout).running, false);
    } finally {
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });
});

describe('command handlers', () => {
  test('status and stop on an HQ with no service report it stopped and create nothing', async () => {
    const hq = makeTempHq();
    try {
      const status = await statusCommand(parseArgs(['status', '--hq', hq, '--json']));
      assert.equal(status.code, 0);
      assert.deepEqual((({ running, pid, port }) => ({ running, pid, port }))(JSON.parse(status.stdout)), {
        running: false,
        pid: null,
        port: 4317,
      });
      const text = await stopCommand(parseArgs(['stop', '--hq', hq]));
      assert.equal(text.code, 0);
      assert.match(text.stdout, /not running/);
      assert.equal(existsSync(hq), false);
    } finally {
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });

  test('a port file that is not a port reads as 4317 and a garbage pid file as no pid', async () => {
    const hq = makeTempHq();
    try {
      mkdirSync(path.join(hq, 'runtime'), { recursive: true });
      writeFileSync(runtimeFile(hq, 'zi-ver.port'), '65536\n');
      writeFileSync(runtimeFile(hq, 'zi-ver.pid'), '12a\n');
      const status = JSON.parse((await statusCommand(parseArgs(['status', '--hq', hq, '--json']))).stdout);
      assert.equal(status.port, 4317);
      assert.equal(status.pid, null);
      assert.equal(status.running, false);
    } finally {
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });
});
