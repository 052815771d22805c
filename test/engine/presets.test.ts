/**
 * The claude-code and codex presets against stand-ins for the real programs on PATH, which read
 * the prompt on standard input and print exactly the output formats those programs document:
 * Claude Code's stream-json events and Codex's `exec --json` events with its last-message file.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { expectOk, hire, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { assignTask, settled, tempDir } from './support.ts';

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');

let service: TestService;
let api: ApiClient;
let dir: string;
let sandboxed: boolean;
let home: string;
const employees: Record<string, string> = {};

/** `name` on PATH: answers --version itself, and hands every other call to the stand-in. */
function standIn(name: string, fixture: string): void {
  fs.writeFileSync(
    path.join(dir, name),
    `#!/bin/sh\n[ "$1" = --version ] && { echo "${name} 9.9"; exit 0; }\nexec "${process.execPath}" "${path.join(FIXTURES, fixture)}" "$@"\n`,
    { mode: 0o755 },
  );
}

before(async () => {
  dir = tempDir('nimbrel-presets-');
  // The stand-ins leave their arguments in their agent's own state folder, which the sandbox lets them write.
  home = path.join(dir, 'home');
  fs.mkdirSync(home);
  standIn('claude', 'fake-claude.mjs');
  standIn('codex', 'fake-codex.mjs');
  service = await startService({
    env: {
      PATH: `${dir}${path.delimiter}${process.env.PATH}`,
      HOME: home,
      CLAUDE_ARGS_FILE: path.join(home, '.claude', 'args.json'),
      CODEX_ARGS_FILE: path.join(home, '.codex', 'args.json'),
    },
  });
  api = service.api;
  sandboxed = (await snapshot(api)).runtime.sandbox.kind === 'bubblewrap';
  for (const preset of ['claude-code', 'codex']) {
    const check = expectOk(await api.post('/api/settings/adapters/register-preset', { preset_id: preset }), 201);
    const note = sandboxed ? /may edit files and run commands/ : /may only edit files, not run commands/;
    if (preset === 'claude-code') assert.match(check.message, note);
    employees[preset] = await hire(api, `On ${preset}`, preset);
  }
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

async function spent(): Promise<number> {
  return expectOk(await api.get('/api/settings')).runtime_config.spent_budget_usd;
}

async function run(preset: string, scenario: string, patch: Record<string, unknown> = {}): Promise<any> {
  const taskId = await assignTask(api, employees[preset], patch, `Write the notes. case=${scenario}`);
  return settled(api, taskId, ['reported', 'failed', 'blocked']);
}

async function report(task: any): Promise<any> {
  assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
  return expectOk(await api.get(`/api/documents?path=${task.report_path}`));
}

function cents(value: number): number {
  return Math.round(value * 1e6) / 1e6;
}

describe('claude-code reads the stream-json events', () => {
  it('runs claude in print mode with stream-json, running commands only inside the sandbox', async () => {
    await report(await run('claude-code', 'prose'));
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(home, '.claude', 'args.json'), 'utf8')), [
      '-p',
      '--output-format',
      'stream-json',
      '--verbose',
      '--permission-mode',
      'acceptEdits',
      ...(sandboxed ? ['--allowedTools', 'Bash'] : []),
    ]);
  });

  it('takes a fenced JSON block in prose as the answer: a blocked verdict blocks, and its cost counts', async () => {
    const before = await spent();
    const task = await run('claude-code', 'fenced-blocked');
    assert.equal(task.status, 'blocked');
    assert.equal(task.blocked_reason, 'The staging keys are missing.');
    assert.equal(await spent(), cents(before + 0.05));
  });

  it('takes a bare JSON object after tool calls as the answer, with its files and cost', async () => {
    const before = await spent();
    const task = await run('claude-code', 'tools-bare');
    const document = await report(task);
    const live = expectOk(await api.get(`/api/tasks/${task.id}/output`));
    assert.match(live.text, /^session started \(claude-sonnet-4-5-20250929\)\n→ Bash ls -la\n→ Write .*notes.md\n/);
    assert.match(live.text, /Notes are written.\nfinished \(\$0.0700\)\n/);
    assert.match(document.markdown, /## summary\n\nNotes written\n/);
    assert.match(document.markdown, /## output\n\nAll notes\n/);
    assert.match(document.markdown, /- listed the files/);
    assert.deepEqual(
      document.downloads.map((download: any) => download.name),
      ['notes.md'],
    );
    assert.equal(await spent(), cents(before + 0.07));
  });

  it('falls back to the first line as summary and the whole text as output when the answer holds no JSON', async () => {
    const document = await report(await run('claude-code', 'prose'));
    assert.match(document.markdown, /## summary\n\nAll done, nothing more to add.\n/);
    assert.match(document.markdown, /## output\n\nAll done, nothing more to add.\nThe notes are in the wiki.\n/);
  });

  const errors = [
    { scenario: 'error', exit: 'status 1', reason: 'Credit balance is too low', cost: 0.02 },
    { scenario: 'max-turns', exit: 'status 0', reason: 'error_max_turns', cost: 0.03 },
  ];
  for (const { scenario, exit, reason, cost } of errors) {
    it(`fails at once on an is_error result (${exit}) with its text, counting its cost`, async () => {
      const before = await spent();
      const task = await run('claude-code', scenario, { max_attempts: 3 });
      assert.equal(task.status, 'failed');
      assert.equal(task.failure_reason, `Claude Code reported an error: ${reason}`);
      assert.equal(task.attempt_count, 1, 'the agent said why it failed: no retry');
      assert.equal(await spent(), cents(before + cost));
    });
  }
});

describe('codex reads its last-message file and JSON events', () => {
  it('passes --json and the attempt file, and reads the answer out of the final message', async () => {
    const task = await run('codex', 'fenced');
    const document = await report(task);
    assert.match(document.markdown, /## summary\n\nREADME explains the setup\n/);
    assert.match(document.markdown, /- ran ls/);
    const args = JSON.parse(fs.readFileSync(path.join(home, '.codex', 'args.json'), 'utf8'));
    const file = args[args.indexOf('--output-last-message') + 1];
    assert.deepEqual(args, [
      'exec',
      '--json',
      '--skip-git-repo-check',
      '--sandbox',
      'workspace-write',
      '--output-last-message',
      file,
      '-',
    ]);
    assert.equal(file, path.join(service.hq, 'work', task.id, 'attempt-1.result', 'result.json'));
  });

  it('fails a crashed turn with the error from its events', async () => {
    const task = await run('codex', 'error', { max_attempts: 1 });
    assert.equal(task.status, 'failed');
    assert.match(
      task.failure_reason,
      /the adapter exited with status 1: codex said: stream disconnected before completion/,
    );
  });
});

describe('the CEO agent on claude-code', () => {
  it('takes a spec from prose with a fenced JSON block', async () => {
    const version = (await snapshot(api)).entity_versions.employees;
    expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: 'claude-code' }, versionHeader(version)));
    const idea = expectOk(
      await api.post('/api/ideas', { description: 'An onboarding checklist. case=spec', auto_generate_spec: true }),
      201,
    );
    const task = await settled(api, idea.id, ['spec']);
    assert.equal(task.goal, 'Ship the onboarding checklist');
    assert.deepEqual(task.scope, ['write the checklist', 'link it from the README']);
  });
});
