import { describe, expect, it } from 'vitest';
import { fakeFetch, fakeHost, json, serviceError, text } from '../test/fakes';
import { api } from './client';
import { errorMessage } from './errors';
import { invokeHost, host } from './host';
import { expectedVersionHeader, pollingGet, request } from './request';
import { applyRuntimeConfig, ensureRuntimeConfig, refreshRuntimeConfig } from './runtime-config';

const TOKEN_ERROR = 'Missing or invalid Runtime Control API token';

function useService(base = 'http://127.0.0.1:4317', token = 'tok-1') {
  window.__NIMBREL_API_BASE__ = base;
  window.__NIMBREL_TOKEN__ = token;
}

describe('request in a plain browser', () => {
  it('sends relative URLs without a token header when no globals are set', async () => {
    const { requests } = fakeFetch(json({ ok: true }));
    await expect(request('/api/snapshot')).resolves.toEqual({ ok: true });
    expect(requests[0].url).toBe('/api/snapshot');
    expect(requests[0].headers).toEqual({ Accept: 'application/json' });
  });

  it('names the relative base and the missing token when the connection fails', async () => {
    fakeFetch(new TypeError('Failed to fetch'));
    await expect(request('/api/snapshot')).rejects.toThrow(
      'Runtime Control API request failed: Failed to fetch. url=/api/snapshot; apiBase=(relative); token missing',
    );
  });

  it.each([
    ['an empty message', new TypeError(''), 'TypeError'],
    ['no message at all', 'offline', 'offline'],
  ])('names a failure with %s by its text form', async (_case, failure, text) => {
    fakeFetch(() => Promise.reject(failure));
    await expect(request('/api/board')).rejects.toThrow(
      `Runtime Control API request failed: ${text}. url=/api/board; apiBase=(relative); token missing`,
    );
  });

  it('names the base, the full URL and an injected token in the network-failure message', async () => {
    useService('http://127.0.0.1:9/');
    fakeFetch(new TypeError('connect ECONNREFUSED'));
    await expect(request('api/board')).rejects.toThrow(
      'Runtime Control API request failed: connect ECONNREFUSED. url=http://127.0.0.1:9/api/board; ' +
        'apiBase=http://127.0.0.1:9; token injected',
    );
  });

  it.each([
    ['http://127.0.0.1:4317/', '/api/snapshot', 'http://127.0.0.1:4317/api/snapshot'],
    ['http://127.0.0.1:4317', 'api/snapshot', 'http://127.0.0.1:4317/api/snapshot'],
    ['http://127.0.0.1:4317', 'HTTPS://example.test/x', 'HTTPS://example.test/x'],
    ['http://127.0.0.1:4317', 'http://other:1/y', 'http://other:1/y'],
  ])('with base %s and path %s calls %s', async (base, path, url) => {
    useService(base);
    const { requests } = fakeFetch(json({}));
    await request(path);
    expect(requests[0].url).toBe(url);
  });

  it('takes base and token from the desktop configuration object when the globals are absent', async () => {
    window.__NIMBREL_DESKTOP_CONFIG__ = { apiBase: 'http://127.0.0.1:5000/', token: 'cfg-token' };
    const { requests } = fakeFetch(json({}));
    await request('/api/board');
    expect(requests[0].url).toBe('http://127.0.0.1:5000/api/board');
    expect(requests[0].headers['x-nimbrel-token']).toBe('cfg-token');
  });

  it('counts an empty base global as set', async () => {
    window.__NIMBREL_API_BASE__ = '';
    window.__NIMBREL_DESKTOP_CONFIG__ = { apiBase: 'http://127.0.0.1:5000' };
    const { requests } = fakeFetch(json({}));
    await request('/api/board');
    expect(requests[0].url).toBe('/api/board');
  });

  it('sets Accept over a given one, JSON content type only for bodies, and the token', async () => {
    useService();
    const { requests } = fakeFetch(json({}));
    await request('/x', { headers: { accept: 'text/html' } });
    await request('/x', { method: 'POST', body: '{}' });
    await request('/x', { method: 'POST', body: 'a=b', headers: { 'content-type': 'text/plain' } });
    const form = new FormData();
    form.append('idea', 'hello');
    await request('/x', { method: 'POST', body: form });
    expect(requests.map((r) => r.headers)).toEqual([
      { Accept: 'application/json', 'x-nimbrel-token': 'tok-1' },
      { Accept: 'application/json', 'Content-Type': 'application/json', 'x-nimbrel-token': 'tok-1' },
      { Accept: 'application/json', 'content-type': 'text/plain', 'x-nimbrel-token': 'tok-1' },
      { Accept: 'application/json', 'x-nimbrel-token': 'tok-1' },
    ]);
    expect(requests[3].body).toBe(form);
  });

  it.each([
    [
      'a service error message',
      serviceError('Version conflict: tasks changed', 409),
      'Version conflict: tasks changed',
    ],
    ['an HTML error page', text('<html>oops</html>', 500), 'Request failed: 500'],
    ['an error without a message', json({ error: { message: '' } }, 404), 'Request failed: 404'],
    ['an error that is a list', json([{ error: { message: 'x' } }], 400), 'Request failed: 400'],
  ])('fails with %s', async (_case, response, message) => {
    useService();
    fakeFetch(response);
    await expect(request('/api/tasks/t1', { method: 'PATCH', body: '{}' })).rejects.toThrow(message);
  });

  it.each([
    ['an empty body', text('', 200)],
    ['a body that is not JSON', text('plain words', 200)],
  ])('resolves to null for %s', async (_case, response) => {
    fakeFetch(response);
    await expect(request('/api/brain/lint', { method: 'POST', body: '{}' })).resolves.toBeNull();
  });

  it('does not retry a token error outside the desktop host', async () => {
    useService();
    const { requests } = fakeFetch(serviceError(TOKEN_ERROR, 401));
    await expect(request('/api/snapshot')).rejects.toThrow(TOKEN_ERROR);
    expect(requests).toHaveLength(1);
  });
});

describe('request inside the desktop host', () => {
  it('fetches the configuration once for requests that find it missing, then sends with it', async () => {
    const invoke = fakeHost({
      desktop_runtime_config: () => ({ api_base: 'http://127.0.0.1:4999', token: 'fresh', hq: '/hq' }),
    });
    const { requests } = fakeFetch(json({}));
    await Promise.all([api.snapshot(), api.board(), api.settings()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('desktop_runtime_config', {});
    expect(requests.map((r) => [r.url, r.headers['x-nimbrel-token']])).toEqual([
      ['http://127.0.0.1:4999/api/snapshot', 'fresh'],
      ['http://127.0.0.1:4999/api/board', 'fresh'],
      ['http://127.0.0.1:4999/api/settings', 'fresh'],
    ]);
    expect(window.__NIMBREL_DESKTOP_CONFIG__).toEqual({
      apiBase: 'http://127.0.0.1:4999',
      token: 'fresh',
      hq: '/hq',
      desktop: true,
    });
  });

  it('skips the configuration call when token and base are already known', async () => {
    useService();
    const invoke = fakeHost({ desktop_runtime_config: () => ({}) });
    fakeFetch(json({}));
    await api.snapshot();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('renews the token once after a token error and resends with the new token', async () => {
    useService('http://127.0.0.1:4317', 'stale');
    const invoke = fakeHost({
      desktop_runtime_config: () => ({ apiBase: 'http://127.0.0.1:4317', token: 'renewed' }),
    });
    const { requests } = fakeFetch((r) =>
      r.headers['x-nimbrel-token'] === 'renewed' ? json({ tasks: [] }) : serviceError(TOKEN_ERROR, 401),
    );
    await expect(api.board()).resolves.toEqual({ tasks: [] });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(requests.map((r) => r.headers['x-nimbrel-token'])).toEqual(['stale', 'renewed']);
  });

  it('lets a second token error reach the caller', async () => {
    useService();
    const invoke = fakeHost({ desktop_runtime_config: () => ({ token: 'still-bad' }) });
    const { requests } = fakeFetch(serviceError(`${TOKEN_ERROR}.`, 401));
    await expect(api.snapshot()).rejects.toThrow(TOKEN_ERROR);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(requests).toHaveLength(2);
  });

  it('joins concurrent token errors into one forced fetch, each request resending once', async () => {
    useService('http://127.0.0.1:4317', 'stale');
    const invoke = fakeHost({ desktop_runtime_config: () => ({ token: 'renewed' }) });
    const { requests } = fakeFetch((r) =>
      r.headers['x-nimbrel-token'] === 'renewed' ? json({}) : serviceError(TOKEN_ERROR, 401),
    );
    await Promise.all([api.snapshot(), api.board()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(requests).toHaveLength(4);
  });

  it('does not retry other failures', async () => {
    useService();
    const invoke = fakeHost({ desktop_runtime_config: () => ({}) });
    const { requests } = fakeFetch(serviceError('Task not found', 404));
    await expect(api.taskAction('t1', 'spec')).rejects.toThrow('Task not found');
    expect(invoke).not.toHaveBeenCalled();
    expect(requests).toHaveLength(1);
  });

  it("fails the request with the host's own error when the configuration call fails", async () => {
    fakeHost({
      desktop_runtime_config: () => {
        throw 'runtime token file is missing';
      },
    });
    const { requests } = fakeFetch(json({}));
    const failure = await api.snapshot().catch((error: unknown) => error);
    expect(failure).toBe('runtime token file is missing');
    expect(errorMessage(failure)).toBe('runtime token file is missing');
    expect(requests).toHaveLength(0);
    expect(window.__NIMBREL_TOKEN__).toBeUndefined();
  });

  it('recognises the bridge by its internal object alone', async () => {
    window.__NIMBREL_HOST_INTERNALS__ = {};
    const { requests } = fakeFetch(json({}));
    await expect(api.snapshot()).rejects.toThrow('Nimbrel desktop API is unavailable.');
    expect(requests).toHaveLength(0);
  });

  it('forces a fetch on refresh and joins one already in flight', async () => {
    useService();
    let release: (value: unknown) => void = () => {};
    const invoke = fakeHost({
      desktop_runtime_config: () => new Promise((resolve) => (release = resolve)),
    });
    window.__NIMBREL_TOKEN__ = '';
    const first = ensureRuntimeConfig(false);
    const forced = refreshRuntimeConfig();
    await Promise.resolve();
    release({ token: 'joined' });
    await Promise.all([first, forced]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(window.__NIMBREL_TOKEN__).toBe('joined');
    const second = refreshRuntimeConfig();
    release({ token: 'second' });
    await second;
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(window.__NIMBREL_TOKEN__).toBe('second');
  });
});

describe('pollingGet', () => {
  it("sends the last answer's tag and resolves null while the service answers 304", async () => {
    useService();
    const { requests } = fakeFetch(
      json({ tasks: [1] }, 200, { etag: '"a"' }),
      text('', 304, { etag: '"a"' }),
      json({ tasks: [2] }, 200, { etag: '"b"' }),
      text('', 304, { etag: '"b"' }),
    );
    const poll = pollingGet('/api/board');
    expect([await poll(), await poll(), await poll(), await poll()]).toEqual([
      { tasks: [1] },
      null,
      { tasks: [2] },
      null,
    ]);
    expect(requests.map((r) => r.headers['If-None-Match'])).toEqual([undefined, '"a"', '"a"', '"b"']);
  });

  it('keeps the tag of the last answer read when a poll fails, and asks afresh after an untagged one', async () => {
    useService();
    const { requests } = fakeFetch(
      json({ n: 1 }, 200, { etag: '"a"' }),
      serviceError('busy', 500),
      new TypeError('Failed to fetch'),
      json({ n: 2 }),
      json({ n: 3 }),
    );
    const poll = pollingGet('/api/board');
    await poll();
    await expect(poll()).rejects.toThrow('busy');
    await expect(poll()).rejects.toThrow('Failed to fetch');
    await expect(poll()).resolves.toEqual({ n: 2 });
    await expect(poll()).resolves.toEqual({ n: 3 });
    expect(requests.map((r) => r.headers['If-None-Match'])).toEqual([
      undefined,
      '"a"',
      '"a"',
      '"a"',
      undefined,
    ]);
  });
});

describe('applyRuntimeConfig', () => {
  it('keeps the previous values for members that the result lacks, and empty texts leave the globals', () => {
    window.__NIMBREL_API_BASE__ = 'http://127.0.0.1:1';
    window.__NIMBREL_TOKEN__ = 'old';
    window.__NIMBREL_DESKTOP_CONFIG__ = { apiBase: 'http://127.0.0.1:1', token: 'old', hq: '/old' };
    applyRuntimeConfig({ apiBase: '', token: 'new' });
    expect(window.__NIMBREL_API_BASE__).toBe('http://127.0.0.1:1');
    expect(window.__NIMBREL_TOKEN__).toBe('new');
    expect(window.__NIMBREL_DESKTOP_CONFIG__).toEqual({
      apiBase: '',
      token: 'new',
      hq: '/old',
      desktop: true,
    });
  });

  it('prefers apiBase over api_base', () => {
    applyRuntimeConfig({ apiBase: 'http://a:1', api_base: 'http://b:2' });
    expect(window.__NIMBREL_API_BASE__).toBe('http://a:1');
  });
});

describe('expectedVersionHeader', () => {
  it.each([
    [7, { 'x-nimbrel-expected-version': '7' }],
    ['12', { 'x-nimbrel-expected-version': '12' }],
    [0, {}],
    ['', {}],
    [null, {}],
    [undefined, {}],
  ])('for %j gives %j', (version, headers) => {
    expect(expectedVersionHeader(version)).toEqual(headers);
  });
});

describe('API operations', () => {
  const form = new FormData();
  it.each([
    ['snapshot', () => api.snapshot(), 'GET', '/api/snapshot', undefined],
    ['board', () => api.board(), 'GET', '/api/board', undefined],
    ['settings', () => api.settings(), 'GET', '/api/settings', undefined],
    ['brain', () => api.brain(), 'GET', '/api/brain', undefined],
    ['brainPages', () => api.brainPages('?q=a b'), 'GET', '/api/brain/pages?q=a b', undefined],
    [
      'brainDocument',
      () => api.brainDocument('brain/a b.md'),
      'GET',
      '/api/brain/documents?path=brain%2Fa%20b.md',
      undefined,
    ],
    [
      'markBrainPage',
      () => api.markBrainPage({ path: 'brain/x.md', status: 'obsolete' }),
      'POST',
      '/api/brain/documents/mark',
      '{"path":"brain/x.md","status":"obsolete"}',
    ],
    [
      'brainContextPack',
      () => api.brainContextPack('c/1'),
      'GET',
      '/api/brain/context-packs/c%2F1',
      undefined,
    ],
    ['brainLint', () => api.brainLint(), 'POST', '/api/brain/lint', '{}'],
    [
      'patchRuntimeSettings',
      () => api.patchRuntimeSettings({ expected_version: 3, patch: { max_parallel_tasks: 2 } }),
      'PATCH',
      '/api/settings/runtime',
      '{"expected_version":3,"patch":{"max_parallel_tasks":2}}',
    ],
    [
      'checkAdapter',
      () => api.checkAdapter({ preset_id: 'codex' }),
      'POST',
      '/api/settings/adapters/check',
      '{"preset_id":"codex"}',
    ],
    [
      'checkExistingAdapter',
      () => api.checkExistingAdapter('a b'),
      'POST',
      '/api/settings/adapters/a%20b/check',
      '{}',
    ],
    [
      'registerAdapterPreset',
      () => api.registerAdapterPreset({ preset_id: 'hermes' }),
      'POST',
      '/api/settings/adapters/register-preset',
      '{"preset_id":"hermes"}',
    ],
    [
      'document',
      () => api.document('reports/a&b.md'),
      'GET',
      '/api/documents?path=reports%2Fa%26b.md',
      undefined,
    ],
    ['selectDirectory', () => api.selectDirectory(), 'POST', '/api/select-directory', '{}'],
    [
      'runtimeAction',
      () => api.runtimeAction('pause'),
      'POST',
      '/api/runtime/action',
      '{"action":"pause","payload":{}}',
    ],
    ['createIdea', () => api.createIdea({ idea: 'x' }), 'POST', '/api/ideas', '{"idea":"x"}'],
    ['createIdeaUpload', () => api.createIdeaUpload(form), 'POST', '/api/ideas/upload', form],
    ['createTask', () => api.createTask({ title: 'x' }), 'POST', '/api/tasks', '{"title":"x"}'],
    [
      'taskAction',
      () => api.taskAction('t/1', 'assign', { employee_id: 'dev' }),
      'POST',
      '/api/tasks/t%2F1/action',
      '{"action":"assign","payload":{"employee_id":"dev"}}',
    ],
    [
      'taskAction default payload',
      () => api.taskAction('t1', 'spec'),
      'POST',
      '/api/tasks/t1/action',
      '{"action":"spec","payload":{}}',
    ],
    [
      'scheduleAction',
      () => api.scheduleAction('s1', 'pause'),
      'POST',
      '/api/schedules/s1/action',
      '{"action":"pause"}',
    ],
    ['createEmployee', () => api.createEmployee({ name: 'A' }), 'POST', '/api/employees', '{"name":"A"}'],
    ['createProduct', () => api.createProduct({ name: 'P' }), 'POST', '/api/products', '{"name":"P"}'],
    ['approve', () => api.approve('c1'), 'POST', '/api/confirmations/c1/approve', '{}'],
    [
      'approve with an answer',
      () => api.approve('c1', 'Use the staging key'),
      'POST',
      '/api/confirmations/c1/approve',
      '{"answer":"Use the staging key"}',
    ],
    ['reject', () => api.reject('c1', 'No.'), 'POST', '/api/confirmations/c1/reject', '{"reason":"No."}'],
  ])('%s sends %s %s', async (_name, call, method, path, body) => {
    useService('http://127.0.0.1:4317');
    const { requests } = fakeFetch(json({}));
    await call();
    expect(requests[0]).toMatchObject({ method, url: `http://127.0.0.1:4317${path}`, body });
    expect(requests[0].headers).not.toHaveProperty('x-nimbrel-expected-version');
  });

  it.each([
    [
      'patchTask',
      () => api.patchTask('t1', { title: 'x' }, 4),
      'PATCH',
      '/api/tasks/t1',
      '4',
      '{"title":"x"}',
    ],
    [
      'patchSchedule',
      () => api.patchSchedule('s1', { name: 'y', end_at: null }, 5),
      'PATCH',
      '/api/schedules/s1',
      '5',
      '{"name":"y","end_at":null}',
    ],
    [
      'patchEmployee',
      () => api.patchEmployee('e1', { role: 'dev' }, 6),
      'PATCH',
      '/api/employees/e1',
      '6',
      '{"role":"dev"}',
    ],
    [
      'patchProduct',
      () => api.patchProduct('p1', { status: 'paused' }, '17'),
      'PATCH',
      '/api/products/p1',
      '17',
      '{"status":"paused"}',
    ],
    [
      'createAdapter',
      () => api.createAdapter({ id: 'x', args: ['-q'] }, 8),
      'POST',
      '/api/settings/adapters',
      '8',
      '{"id":"x","args":["-q"]}',
    ],
    [
      'patchAdapter',
      () => api.patchAdapter('x y', { status: 'disabled' }, 9),
      'PATCH',
      '/api/settings/adapters/x%20y',
      '9',
      '{"status":"disabled"}',
    ],
  ])(
    '%s sends %s %s with its own collection version and body',
    async (_name, call, method, path, version, body) => {
      useService('http://127.0.0.1:4317');
      const { requests } = fakeFetch(json({}));
      await call();
      expect(requests[0]).toMatchObject({ method, url: `http://127.0.0.1:4317${path}`, body });
      expect(requests[0].headers['x-nimbrel-expected-version']).toBe(version);
    },
  );

  it('sends no version header for a version of 0', async () => {
    const { requests } = fakeFetch(json({}));
    await api.patchTask('t1', { title: 'x' }, 0);
    expect(requests[0].headers).not.toHaveProperty('x-nimbrel-expected-version');
  });
});

describe('host bridge client', () => {
  it('fails without the bridge', async () => {
    await expect(invokeHost('desktop_status')).rejects.toThrow('Nimbrel desktop API is unavailable.');
    await expect(host.restart()).rejects.toThrow('Nimbrel desktop API is unavailable.');
  });

  it.each([
    ['status', 'desktop_status'],
    ['runtimeConfig', 'desktop_runtime_config'],
    ['start', 'start_nimbrel'],
    ['stop', 'stop_nimbrel'],
    ['restart', 'restart_nimbrel'],
    ['openHqFolder', 'open_hq_folder'],
    ['openRuntimeLog', 'open_runtime_log'],
    ['copyDiagnostics', 'copy_diagnostics'],
  ] as const)('%s invokes %s with an empty argument object', async (operation, command) => {
    const invoke = fakeHost({ [command]: () => 'done' });
    await expect(host[operation]()).resolves.toBe('done');
    expect(invoke).toHaveBeenCalledWith(command, {});
  });

  it('passes a plain-string rejection through unchanged', async () => {
    fakeHost({
      restart_nimbrel: () => {
        throw 'poisoned lock: another task failed inside';
      },
    });
    const failure = await host.restart().catch((error: unknown) => error);
    expect(failure).toBe('poisoned lock: another task failed inside');
  });
});
