import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { REPO_ROOT, startService, type TestService, scratchDir } from '../helpers/service.ts';
import { expectOk, hire, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { assignTask, patchRuntime, settled } from './support.ts';

const ECHO = path.join(REPO_ROOT, 'examples', 'adapters', 'echo', 'echo.mjs');
const OPENAI = path.join(REPO_ROOT, 'examples', 'adapters', 'openai-compatible', 'openai-compatible.mjs');

/** Registers a custom adapter the way the README says: the script is the command and checks itself. */
async function registerScript(
  api: ApiClient,
  id: string,
  script: string,
  args: string[],
  input: string,
  output: string,
) {
  const settings = expectOk(await api.get('/api/settings'));
  const definition = {
    id,
    command: script,
    args,
    healthcheck: { command: script, args: ['--version'] },
    capabilities: ['write_report'],
    timeout_seconds: 60,
    protocol: {
      kind: 'velmora.adapter.protocol.v1',
      executor: 'command',
      input_mode: input,
      output_mode: output,
      stdout_stream: 'log',
      stderr_stream: 'log',
    },
  };
  expectOk(await api.post('/api/settings/adapters', definition, versionHeader(settings.adapter_version)), 201);
  const after = expectOk(await api.get('/api/settings'));
  expectOk(await api.patch(`/api/settings/adapters/${id}`, { status: 'active' }, versionHeader(after.adapter_version)));
}

describe('the echo example', () => {
  let service: TestService;
  let api: ApiClient;
  before(async () => {
    service = await startService();
    api = service.api;
    await patchRuntime(api, { max_parallel_tasks: 8 });
  });
  after(() => service?.stop());

  it('takes a new user from an idea to a spec, a run and a report, with the CEO on echo too', async () => {
    await registerScript(api, 'echo', ECHO, [], 'request_file', 'stdout_json');
    const employee = await hire(api, 'Echo Writer', 'echo');
    const version = (await snapshot(api)).entity_versions.employees;
    expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: 'echo' }, versionHeader(version)));
    const idea = expectOk(
      await api.post('/api/ideas', { description: 'Draft the onboarding mail\n- greet\n- list first steps' }),
      201,
    );
    const specified = await settled(api, idea.id, ['spec']);
    assert.equal(specified.goal, 'Draft the onboarding mail.');
    assert.deepEqual(specified.scope, ['greet', 'list first steps']);
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'assign', payload: { employee_id: employee } }));
    const task = await settled(api, idea.id, ['reported', 'failed']);
    assert.equal(task.status, 'reported', task.failure_reason);
    const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
    assert.match(report.markdown, /Echoed task task-\d+ \(request_file, attempt 1\)/);
    assert.match(report.markdown, /## output\n\n# Draft the onboarding mail/);
    assert.deepEqual(
      report.downloads.map((entry: any) => entry.name),
      ['echo.md'],
    );
  });

  it('leaves echo.md on the task branch of a product that is a git repository', async () => {
    const repo = fs.realpathSync(scratchDir('nimbrel-echo-repo-'));
    try {
      const git = (...args: string[]) =>
        execFileSync('git', ['-c', 'user.name=P', '-c', 'user.email=p@example.com', ...args], {
          cwd: repo,
          encoding: 'utf8',
        });
      git('init', '--quiet');
      fs.writeFileSync(path.join(repo, 'README.md'), '# Site\n');
      git('add', '.');
      git('commit', '--quiet', '-m', 'first');
      const productId = expectOk(await api.post('/api/products', { name: 'Echo site', asset_uri: repo }), 201).id;
      const employee = await hire(api, 'Echo on a repository', 'echo');
      const taskId = await assignTask(api, employee, { product_id: productId });
      const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
      assert.equal(task.status, 'reported', task.failure_reason ?? task.blocked_reason);
      const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
      assert.match(report.markdown, new RegExp(`Worked on branch nimbrel/${taskId} of ${repo}`));
      assert.match(git('show', '--name-only', '--format=', `nimbrel/${taskId}`), /^echo.md$/m);
    } finally {
      fs.rmSync(repo, { recursive: true, force: true });
    }
  });

  const modes: Array<[string, string, string[]]> = [
    ['prompt_stdin', 'stdout_json', []],
    ['stdin_json', 'result_file', ['--output=result_file']],
    ['argv_json', 'stdout_or_result_file', ['--output=result_file']],
    ['request_file', 'stdout_or_result_file', []],
  ];
  it('follows every input and output mode', async () => {
    const tasks: Array<[string, string]> = [];
    for (const [input, output, args] of modes) {
      const id = `echo-${input.replace(/_/g, '-')}-${output.replace(/_/g, '-')}`;
      await registerScript(api, id, ECHO, args, input, output);
      tasks.push([await assignTask(api, await hire(api, `Worker ${id}`, id)), input]);
    }
    for (const [taskId, input] of tasks) {
      const task = await settled(api, taskId, ['reported', 'failed']);
      assert.equal(task.status, 'reported', `${input}: ${task.failure_reason}`);
      const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
      assert.match(report.markdown, new RegExp(`Echoed task ${taskId} \\(${input}, attempt 1\\)`));
    }
  });
});

describe('the OpenAI-compatible example', () => {
  let service: TestService;
  let api: ApiClient;
  let server: http.Server;
  const received: Array<{ headers: http.IncomingHttpHeaders; body: any }> = [];

  before(async () => {
    server = http.createServer((request, response) => {
      let text = '';
      request.on('data', (chunk) => (text += chunk));
      request.on('end', () => {
        const body = JSON.parse(text);
        received.push({ headers: request.headers, body });
        const wantsSpec = body.messages.some((message: any) => /JSON only/.test(message.content));
        const content = wantsSpec
          ? '```json\n{"spec": {"goal": "Model goal", "scope": ["model scope"]}}\n```'
          : '# Haiku\n\nRain on the tin roof';
        response.setHeader('content-type', 'application/json');
        response.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = (server.address() as { port: number }).port;
    service = await startService({
      env: { OPENAI_BASE_URL: `http://127.0.0.1:${port}/v1/`, OPENAI_MODEL: 'tiny-model', OPENAI_API_KEY: 'sk-test' },
    });
    api = service.api;
    await registerScript(api, 'local-llm', OPENAI, [], 'stdin_json', 'stdout_json');
  });
  after(async () => {
    await service?.stop();
    server?.close();
  });

  it('sends the prompt to the chat-completions endpoint and reports the answer', async () => {
    const employee = await hire(api, 'Poet', 'local-llm');
    const taskId = await assignTask(api, employee, {}, 'Write a haiku about rain');
    const task = await settled(api, taskId, ['reported', 'failed']);
    assert.equal(task.status, 'reported', task.failure_reason);
    const call = received[received.length - 1];
    assert.equal(call.body.model, 'tiny-model');
    assert.equal(call.headers.authorization, 'Bearer sk-test');
    assert.match(call.body.messages[call.body.messages.length - 1].content, /Write a haiku about rain/);
    const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
    assert.match(report.markdown, /## summary\n\nHaiku/);
    assert.match(report.markdown, /Rain on the tin roof/);
  });

  it('writes the CEO’s spec through the model', async () => {
    const version = (await snapshot(api)).entity_versions.employees;
    expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: 'local-llm' }, versionHeader(version)));
    const idea = expectOk(await api.post('/api/ideas', { description: 'Plan a picnic' }), 201);
    const task = await settled(api, idea.id, ['spec']);
    assert.equal(task.goal, 'Model goal');
    assert.deepEqual(task.scope, ['model scope']);
  });
});
