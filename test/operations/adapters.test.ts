import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  expectError,
  expectOk,
  makeFixture,
  snapshot,
  startWithFixture,
  versionHeader,
  type ApiClient,
  type Fixture,
  type TestService,
} from './support.ts';
import { processGone, waitUntil } from '../helpers/service.ts';

let fixture: Fixture;
let service: TestService;
let api: ApiClient;

before(async () => {
  fixture = makeFixture();
  service = await startWithFixture(fixture);
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(fixture.dir, { recursive: true, force: true });
});

async function settings(): Promise<any> {
  return expectOk(await api.get('/api/settings'));
}

function preset(document: any, id: string): any {
  return document.adapter_presets.find((entry: any) => entry.id === id);
}

const customAdapter = (id: string, healthcheck: { command: string; args: string[] } | null) => ({
  id,
  command: process.execPath,
  args: ['agent.js'],
  healthcheck,
  capabilities: ['write_report', 'code'],
  timeout_seconds: 3600,
  protocol: {
    kind: 'velmora.adapter.protocol.v1',
    executor: 'command',
    input_mode: 'stdin_json',
    output_mode: 'result_file',
    stdout_stream: 'log',
    stderr_stream: 'log',
  },
});

describe('adapter presets', () => {
  it('reports each preset by whether its program is on PATH', async () => {
    const document = await settings();
    assert.equal(preset(document, 'claude-code').status, 'missing');
    assert.match(preset(document, 'claude-code').message, /claude was not found on PATH/);
    assert.equal(preset(document, 'codex').status, 'ready');
    assert.equal(preset(document, 'hermes').status, 'contract_missing', 'installed, but no known way to drive it');
    assert.match(preset(document, 'hermes').message, /cannot be used yet/);
  });

  it('checks a preset and remembers a failing check', async () => {
    const passed = expectOk(await api.post('/api/settings/adapters/check', { preset_id: 'codex' }));
    assert.equal(passed.ok, true);
    assert.equal(passed.command, 'codex');
    assert.deepEqual(passed.args, ['--version']);
    assert.match(passed.stdout_tail, /codex-cli 1\.2\.3/);
    const failed = expectOk(await api.post('/api/settings/adapters/check', { preset_id: 'hermes' }));
    assert.equal(failed.ok, false);
    assert.match(failed.message, /exited with status 3/);
    assert.match(failed.stderr_tail, /missing API key/);
    // A preset that cannot be driven stays so, whatever its check says.
    assert.equal(preset(await settings(), 'hermes').status, 'contract_missing');
    const codex = path.join(fixture.binDir, 'codex');
    const working = fs.readFileSync(codex);
    fs.writeFileSync(codex, '#!/bin/sh\necho "codex: not logged in" >&2\nexit 1\n');
    try {
      expectOk(await api.post('/api/settings/adapters/check', { preset_id: 'codex' }));
      assert.equal(preset(await settings(), 'codex').status, 'check_failed');
      assert.match(preset(await settings(), 'codex').message, /exited with status 1/);
    } finally {
      fs.writeFileSync(codex, working);
    }
    expectError(
      await api.post('/api/settings/adapters/check', { preset_id: 'gpt-9' }),
      400,
      'ERR_VALIDATION',
      /Unknown adapter preset/,
    );
  });

  it('registers a ready preset as an active adapter once, and refuses a missing one', async () => {
    const before = await settings();
    const result = expectOk(await api.post('/api/settings/adapters/register-preset', { preset_id: 'codex' }), 201);
    assert.equal(result.ok, true);
    const after = await settings();
    assert.equal(after.adapter_version, before.adapter_version + 1);
    const adapter = after.adapters.find((entry: any) => entry.id === 'codex');
    assert.equal(adapter.status, 'active');
    assert.equal(preset(after, 'codex').status, 'registered');
    assert.equal(preset(after, 'codex').registered_adapter_id, 'codex');
    expectError(
      await api.post('/api/settings/adapters/register-preset', { preset_id: 'codex' }),
      409,
      'ERR_CONFLICT',
      /already registered/,
    );
    expectError(
      await api.post('/api/settings/adapters/register-preset', { preset_id: 'claude-code' }),
      409,
      'ERR_UNAVAILABLE',
      /Claude Code is not installed/,
    );
    expectError(
      await api.post('/api/settings/adapters/register-preset', { preset_id: 'hermes' }),
      409,
      'ERR_UNAVAILABLE',
      /Hermes Agent cannot be used yet/,
    );
    const snap = await snapshot(api);
    assert.deepEqual(
      snap.adapters.map((entry: any) => [entry.id, entry.status]),
      [['codex', 'active']],
    );
    assert.ok(snap.events.some((event: any) => event.summary === 'Created adapter codex'));
  });
});

describe('an archived preset adapter', () => {
  it('comes back through its preset card, active and with the preset definition', async () => {
    const before = await settings();
    assert.equal(before.adapters.find((entry: any) => entry.id === 'codex').status, 'active');
    expectOk(
      await api.patch('/api/settings/adapters/codex', { status: 'archived' }, versionHeader(before.adapter_version)),
    );
    const archived = await settings();
    // No table row for an archived adapter, so the card has to offer Add again.
    assert.equal(preset(archived, 'codex').status, 'ready');
    assert.equal(preset(archived, 'codex').registered_adapter_id, '');
    const result = expectOk(await api.post('/api/settings/adapters/register-preset', { preset_id: 'codex' }), 201);
    assert.equal(result.ok, true);
    const after = await settings();
    const adapter = after.adapters.find((entry: any) => entry.id === 'codex');
    assert.equal(adapter.status, 'active');
    assert.deepEqual(adapter.args, ['exec', '--json', '--skip-git-repo-check', '--sandbox', 'workspace-write', '-']);
    assert.equal(after.adapters.filter((entry: any) => entry.id === 'codex').length, 1);
    assert.equal(after.adapter_version, archived.adapter_version + 1);
    assert.equal(preset(after, 'codex').status, 'registered');
    assert.equal((await snapshot(api)).events[0].summary, 'Updated adapter codex');
    expectError(
      await api.post('/api/settings/adapters/register-preset', { preset_id: 'codex' }),
      409,
      'ERR_CONFLICT',
      /already registered/,
    );
  });
});

describe('command checks', () => {
  const cases: Array<[string, Record<string, unknown>, boolean, RegExp, (result: any) => unknown]> = [
    [
      'a passing command',
      { command: process.execPath, args: ['-e', 'console.log("hello from check")'] },
      true,
      /exited with status 0/,
      (r) => assert.match(r.stdout_tail, /hello from check/),
    ],
    [
      'a failing command',
      { command: process.execPath, args: ['-e', 'console.error("boom"); process.exit(4)'] },
      false,
      /exited with status 4/,
      (r) => assert.match(r.stderr_tail, /boom/),
    ],
    [
      'a missing program',
      { command: 'no-such-program-xyz', args: ['--version'] },
      false,
      /Command not found/,
      () => {},
    ],
    ['a program that hangs', { command: 'slowtool', args: [] }, false, /did not finish within 1\.5 s/, () => {}],
    [
      'a program that exits while a child of its own keeps its output open, and ends that child',
      { command: 'sh', args: ['-c', 'sleep 30 & echo "child $!"'] },
      true,
      /exited with status 0/,
      async (r) => {
        assert.ok(r.duration_ms < 1500, `finished on the exit, after ${r.duration_ms} ms`);
        const child = Number(/child (\d+)/.exec(r.stdout_tail)?.[1]);
        assert.ok(child > 0, r.stdout_tail);
        assert.ok(await waitUntil(() => processGone(child), 2000), 'the child holding the output was killed');
      },
    ],
    [
      'shell syntax, which is never interpreted',
      { command: 'echo hi; touch /tmp/nimbrel-pwned', args: [] },
      false,
      /Command not found/,
      () => assert.ok(!fs.existsSync('/tmp/nimbrel-pwned')),
    ],
  ];
  for (const [name, body, ok, message, extra] of cases) {
    it(`reports ${name}`, async () => {
      const result = expectOk(await api.post('/api/settings/adapters/check', body));
      assert.equal(result.ok, ok);
      assert.equal(result.command, body.command);
      assert.deepEqual(result.args, body.args);
      assert.match(result.message, message);
      await extra(result);
    });
  }

  it('keeps only the tail of a long output', async () => {
    const result = expectOk(
      await api.post('/api/settings/adapters/check', {
        command: process.execPath,
        args: ['-e', 'process.stdout.write("x".repeat(100000) + "END")'],
      }),
    );
    assert.ok(result.stdout_tail.length <= 4000);
    assert.ok(result.stdout_tail.endsWith('END'));
  });

  it('refuses a check without a command', async () => {
    expectError(
      await api.post('/api/settings/adapters/check', { command: ' ', args: [] }),
      400,
      'ERR_VALIDATION',
      /command/,
    );
  });
});

describe('a check still running when the service stops', () => {
  /** Host process ids by a unique piece of their command line: the sandbox shows the check other ids. */
  const processesWith = (needle: string): number[] =>
    fs.readdirSync('/proc').flatMap((entry) => {
      try {
        return /^\d+$/.test(entry) && fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(needle)
          ? [Number(entry)]
          : [];
      } catch {
        return []; // gone meanwhile
      }
    });

  it('is killed with its whole process group', async () => {
    const other = await startWithFixture(fixture, { NIMBREL_CHECK_TIMEOUT_MS: '60000' });
    const marker = `30.${process.pid}${Date.now() % 1000}`;
    const pending = other.api
      .post('/api/settings/adapters/check', { command: 'sh', args: ['-c', `sleep ${marker} & wait`] })
      .catch(() => undefined);
    assert.ok(await waitUntil(() => processesWith(`sleep\u0000${marker}`).length > 0, 5000));
    const [child] = processesWith(`sleep\u0000${marker}`);
    await other.stop();
    await pending;
    assert.ok(await waitUntil(() => processGone(child), 3000), 'the check outlived the service');
  });
});

describe('custom adapters', () => {
  it('stores a new adapter disabled and enables it only after a passing health check', async () => {
    const before = await settings();
    const created = expectOk(
      await api.post(
        '/api/settings/adapters',
        customAdapter('my-agent', { command: process.execPath, args: ['--version'] }),
        versionHeader(before.adapter_version),
      ),
      201,
    );
    assert.equal(created.status, 'disabled');
    assert.equal(created.protocol.input_mode, 'stdin_json');
    let version = before.adapter_version + 1;
    const enabled = expectOk(
      await api.patch('/api/settings/adapters/my-agent', { status: 'active' }, versionHeader(version)),
    );
    assert.equal(enabled.status, 'active');
    version += 1;
    const checked = expectOk(await api.post('/api/settings/adapters/my-agent/check', {}));
    assert.equal(checked.ok, true);
    expectOk(await api.patch('/api/settings/adapters/my-agent', { status: 'disabled' }, versionHeader(version)));
    version += 1;
    expectOk(await api.patch('/api/settings/adapters/my-agent', { status: 'archived' }, versionHeader(version)));
    const after = await settings();
    assert.equal(after.adapters.find((entry: any) => entry.id === 'my-agent').status, 'archived');
    const summaries = (await snapshot(api)).events.map((event: any) => event.summary);
    assert.ok(summaries.includes('Created adapter my-agent'));
    assert.ok(summaries.includes('Archived adapter my-agent'));
  });

  it('refuses to enable an adapter whose health check fails, and leaves it disabled', async () => {
    const version = (await settings()).adapter_version;
    expectOk(
      await api.post(
        '/api/settings/adapters',
        customAdapter('broken', { command: 'hermes', args: ['--version'] }),
        versionHeader(version),
      ),
      201,
    );
    expectError(
      await api.patch('/api/settings/adapters/broken', { status: 'active' }, versionHeader(version + 1)),
      409,
      'ERR_ACTION_REFUSED',
      /health check failed/,
    );
    const after = await settings();
    assert.equal(after.adapters.find((entry: any) => entry.id === 'broken').status, 'disabled');
    assert.equal(after.adapter_version, version + 1);
  });

  const refusals: Array<[string, Record<string, unknown>, string, RegExp]> = [
    [
      'an id with capitals and spaces',
      { ...customAdapter('x', null), id: 'My Agent' },
      'ERR_VALIDATION',
      /id must start/,
    ],
    ['an empty command', { ...customAdapter('empty-cmd', null), command: '' }, 'ERR_VALIDATION', /command/],
    [
      'an unknown input mode',
      { ...customAdapter('bad-mode', null), protocol: { input_mode: 'telepathy' } },
      'ERR_VALIDATION',
      /input_mode/,
    ],
    [
      'a status in the definition',
      { ...customAdapter('with-status', null), status: 'active' },
      'ERR_VALIDATION',
      /status/,
    ],
    ['a duplicate id', customAdapter('codex', null), 'ERR_CONFLICT', /already exists/],
  ];
  for (const [name, body, code, message] of refusals) {
    it(`refuses an adapter with ${name}`, async () => {
      const version = (await settings()).adapter_version;
      const response = await api.post('/api/settings/adapters', body, versionHeader(version));
      expectError(response, code === 'ERR_CONFLICT' ? 409 : 400, code, message);
    });
  }

  it('refuses a stale adapter version and an unknown status', async () => {
    const version = (await settings()).adapter_version;
    expectError(
      await api.post('/api/settings/adapters', customAdapter('late', null), versionHeader(version - 1)),
      409,
      'ERR_VERSION_CONFLICT',
      new RegExp(`expected ${version - 1}, current ${version}`),
    );
    expectError(
      await api.patch('/api/settings/adapters/codex', { status: 'paused' }, versionHeader(version)),
      400,
      'ERR_VALIDATION',
    );
    expectError(await api.post('/api/settings/adapters/ghost/check', {}), 404, 'ERR_NOT_FOUND');
  });

  it('counts the active employees of each adapter', async () => {
    const employees = expectOk(
      await api.post('/api/employees', {
        name: 'Codex Dev',
        department_id: 'ceo-office',
        adapter_id: 'codex',
        role_template: 'developer',
        role: 'developer',
        prompt: '',
        max_concurrent_tasks: 1,
      }),
      201,
    );
    assert.equal(employees.adapter_id, 'codex');
    assert.equal((await settings()).adapter_usage.codex.active_employees, 1);
  });
});
