import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { expectOk, hire, type ApiClient } from '../operations/support.ts';
import { assignTask, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

/**
 * Stand-ins for the preset programs, answering in their own non-interactive formats: claude's
 * JSON object and codex's bare final message. Each also proves it read the prompt from stdin.
 */
before(async () => {
  dir = tempDir('nimbrel-presets-');
  const script = (name: string, body: string) =>
    fs.writeFileSync(
      path.join(dir, name),
      `#!/bin/sh\n[ "$1" = --version ] && { echo "${name} 9.9"; exit 0; }\n${body}\n`,
      {
        mode: 0o755,
      },
    );
  script(
    'claude',
    `prompt=$(cat)\necho "$*" > "${dir}/claude-args"\nprintf '{"type":"result","subtype":"success","is_error":false,"result":"Notes done\\\\n%s chars","total_cost_usd":0.12}' "\${#prompt}"`,
  );
  script('codex', `prompt=$(cat)\necho "thinking" >&2\nprintf 'Final answer for %s\\n' "$NIMBREL_TASK_ID"`);
  service = await startService({ env: { PATH: `${dir}${path.delimiter}${process.env.PATH}` } });
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

async function runOnPreset(presetId: string): Promise<any> {
  expectOk(await api.post('/api/settings/adapters/register-preset', { preset_id: presetId }), 201);
  const taskId = await assignTask(api, await hire(api, `On ${presetId}`, presetId));
  const task = await settled(api, taskId, ['reported', 'failed']);
  assert.equal(task.status, 'reported', task.failure_reason);
  return expectOk(await api.get(`/api/documents?path=${task.report_path}`));
}

it('drives claude in print mode and reads its answer and cost', async () => {
  const report = await runOnPreset('claude-code');
  assert.match(report.markdown, /## summary\n\nNotes done/);
  assert.match(report.markdown, /\d+ chars/);
  assert.equal(
    fs.readFileSync(path.join(dir, 'claude-args'), 'utf8').trim(),
    '-p --output-format json --permission-mode acceptEdits',
  );
  const settings = expectOk(await api.get('/api/settings'));
  assert.equal(settings.runtime_config.spent_budget_usd, 0.12);
});

it('drives codex exec and takes its final message as the report', async () => {
  const report = await runOnPreset('codex');
  assert.match(report.markdown, /## output\n\nFinal answer for task-\d+/);
});
