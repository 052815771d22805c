import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { FastifyInstance } from 'fastify';
import { createError } from '../src/errors';
import { buildServer } from '../src/server/build-server';
import { registerSecret, setLogWriter } from '../src/server/log';
import { apiClient, makeTempHq, type ApiClient } from './helpers/service';

// The factory on port 0, in process: for what a black-box test cannot provoke, such as a
// handler that fails unexpectedly.
describe('buildServer error rendering', () => {
  const hq = makeTempHq();
  const token = 'factory-test-token-0123456789abcdef';
  const logged: string[] = [];
  let app: FastifyInstance;
  let api: ApiClient;

  before(async () => {
    setLogWriter((line) => logged.push(line));
    registerSecret(token);
    app = await buildServer({ hq, token, logRequests: true });
    app.get('/api-test/unexpected', () => {
      throw new Error(`database exploded while holding ${token}`);
    });
    app.get('/api-test/refused', () => {
      throw createError('ERR_ACTION_REFUSED', 'Task task-1 is running; cancel it first.');
    });
    await app.listen({ port: 0, host: '127.0.0.1' });
    const { port } = app.server.address() as { port: number };
    api = apiClient(`http://127.0.0.1:${port}`, token);
  });
  after(async () => {
    await app.close();
    rmSync(path.dirname(hq), { recursive: true, force: true });
  });

  test('an unexpected failure is a 500 with a generic message; its details reach the log redacted', async () => {
    const response = await api.get('/api-test/unexpected');
    assert.equal(response.status, 500);
    assert.deepEqual(response.body, {
      error: {
        message: 'Internal error in Nimbrel ZI Ver; see runtime/zi-ver.log for details.',
        code: 'ERR_INTERNAL',
      },
    });
    const log = logged.join('');
    assert.match(log, /database exploded while holding \[redacted\]/);
    assert.ok(!log.includes(token));
  });

  test('a thrown ApiError keeps its status, code and message', async () => {
    const response = await api.get('/api-test/refused');
    assert.equal(response.status, 409);
    assert.deepEqual(response.body, {
      error: { message: 'Task task-1 is running; cancel it first.', code: 'ERR_ACTION_REFUSED' },
    });
  });

  test('the factory opens the workspace: the API answers with the token', async () => {
    const snapshot = await api.get('/api/snapshot');
    assert.equal(snapshot.status, 200);
    assert.ok(snapshot.body.entity_versions);
  });
});
