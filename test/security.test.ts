import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { DESKTOP_ORIGIN, httpRequest, rawHttp, runCli, startService, type TestService } from './helpers/service';
import { scratchDir } from './helpers/service.ts';

const TOKEN_MESSAGE = 'Missing or invalid Runtime Control API token';
const CHROMIUM = '/usr/bin/chromium';

/** Every response body the suite sees, so the last test can prove none carries the token. */
const seenBodies: string[] = [];

// The UI build this suite serves: a page that reports what the bootstrap left for it.
const uiSource = scratchDir('nimbrel-ui-');
mkdirSync(path.join(uiSource, 'assets'));
writeFileSync(
  path.join(uiSource, 'index.html'),
  `<!doctype html><html><head><meta charset="utf-8"><script type="module" src="/assets/app.js"></script></head>
<body><div id="out"></div></body></html>`,
);
writeFileSync(
  path.join(uiSource, 'assets', 'app.js'),
  `document.getElementById('out').textContent = JSON.stringify({
  token: window.__NIMBREL_TOKEN__, base: window.__NIMBREL_API_BASE__, href: location.href });`,
);

let service: TestService;
before(async () => {
  service = await startService({ source: uiSource });
});
after(async () => {
  await service.stop();
  rmSync(uiSource, { recursive: true, force: true });
});

test('a request with two Host headers is answered 400, whichever of them is the good one', async () => {
  for (const hosts of [
    [`127.0.0.1:${service.port}`, 'evil.example'],
    ['evil.example', `127.0.0.1:${service.port}`],
    [`127.0.0.1:${service.port}`, `127.0.0.1:${service.port}`],
  ]) {
    const request = [
      'GET /api/snapshot HTTP/1.1',
      ...hosts.map((host) => `Host: ${host}`),
      `x-nimbrel-token: ${service.token}`,
      'Connection: close',
      '',
      '',
    ].join('\r\n');
    const response = await rawHttp(service.port, request);
    assert.equal(response.status, 400, hosts.join(' + '));
    assert.ok(!response.body.includes('"tasks"'), 'no snapshot was served');
  }
});

describe('an absolute-form request target', () => {
  /** A raw GET whose request line names `target`, with a good Host and the token. */
  const get = (target: string) =>
    rawHttp(
      service.port,
      [
        `GET ${target} HTTP/1.1`,
        `Host: 127.0.0.1:${service.port}`,
        `x-nimbrel-token: ${service.token}`,
        'Connection: close',
        '',
        '',
      ].join('\r\n'),
    );

  const refusedTargets = [
    'http://evil.example/api/snapshot',
    'http://evil.example:PORT/api/snapshot',
    'http://127.0.0.1:OTHER/api/snapshot',
    'http://localhost/api/snapshot',
    'http://user@127.0.0.1:PORT/api/snapshot',
    'https://127.0.0.1:PORT/api/snapshot',
    'http://evil.example/',
  ];
  for (const target of refusedTargets) {
    test(`${target} is refused although the Host header is good`, async () => {
      const response = await get(
        target.replace('PORT', String(service.port)).replace('OTHER', String(service.port + 1)),
      );
      seenBodies.push(response.body);
      assert.equal(response.status, 403, response.raw);
      assert.match(response.body, /ERR_FORBIDDEN_HOST/);
      assert.ok(!response.body.includes('"tasks"'), 'no snapshot was served');
    });
  }

  test('naming this service itself, by either loopback name, is served', async () => {
    for (const host of ['127.0.0.1', 'LOCALHOST']) {
      const response = await get(`http://${host}:${service.port}/api/board`);
      seenBodies.push(response.body);
      assert.equal(response.status, 200, response.raw);
    }
  });
});

describe('JSON bodies nested deeply', () => {
  const nested = (depth: number) => '['.repeat(depth - 1) + '{}' + ']'.repeat(depth - 1);
  const post = (body: string) =>
    httpRequest(service.port, {
      method: 'POST',
      path: '/api/ideas',
      headers: { 'x-nimbrel-token': service.token, 'content-type': 'application/json' },
      body,
    });

  for (const depth of [65, 5_000, 200_000]) {
    test(`${depth} levels are refused with 400 and a message that says why`, async () => {
      const response = await post(`{"description":"deep","extra":${nested(depth - 1)}}`);
      seenBodies.push(response.text);
      assert.equal(response.status, 400, response.text);
      const { error } = response.body as { error: { code: string; message: string } };
      assert.equal(error.code, 'ERR_BODY_TOO_DEEP');
      assert.match(error.message, /nested deeper than 64 levels/);
    });
  }

  test('64 levels pass the depth rule, and brackets inside strings do not count', async () => {
    const atLimit = await post(`{"description":"deep","extra":${nested(63)}}`);
    assert.equal((atLimit.body as { error: { code: string } }).error.code, 'ERR_VALIDATION', atLimit.text);
    const brackets = await post(JSON.stringify({ description: `[{"\\${'[{'.repeat(500)}` }));
    assert.equal(brackets.status, 201, brackets.text);
  });
});

describe('the desktop preflight', () => {
  test('is answered with HTTP/1.1 204, the desktop origin, the headers and methods the UI uses, then closed', async () => {
    const request = [
      'OPTIONS /api/snapshot HTTP/1.1',
      `Host: 127.0.0.1:${service.port}`,
      `Origin: ${DESKTOP_ORIGIN}`,
      'Access-Control-Request-Method: GET',
      'Access-Control-Request-Headers: x-nimbrel-token',
      'Connection: close',
      '',
      '',
    ].join('\r\n');
    // The desktop gives up after 700 ms without the server closing the connection.
    const response = await rawHttp(service.port, request, 700);
    assert.equal(response.raw.slice(0, 12), 'HTTP/1.1 204');
    assert.ok(response.raw.toLowerCase().includes(`access-control-allow-origin: ${DESKTOP_ORIGIN}`));
    const allowedHeaders = response.headers['access-control-allow-headers']!.split(/,\s*/);
    for (const header of ['x-nimbrel-token', 'x-nimbrel-expected-version', 'content-type', 'if-none-match']) {
      assert.ok(allowedHeaders.includes(header), header);
    }
    const allowedMethods = response.headers['access-control-allow-methods']!.split(/,\s*/);
    for (const method of ['GET', 'POST', 'PATCH']) assert.ok(allowedMethods.includes(method), method);
    assert.equal(response.body, '');
  });

  test('from any other origin is refused without CORS headers', async () => {
    const response = await httpRequest(service.port, {
      method: 'OPTIONS',
      path: '/api/snapshot',
      headers: { origin: 'http://evil.example', 'access-control-request-method': 'GET' },
    });
    assert.equal(response.status, 403);
    assert.equal(response.headers['access-control-allow-origin'], undefined);
    seenBodies.push(response.text);
  });

  test('a real request from the desktop origin gets the CORS headers, also on errors', async () => {
    const ok = await httpRequest(service.port, {
      path: '/api/snapshot',
      headers: { origin: DESKTOP_ORIGIN, 'x-nimbrel-token': service.token },
    });
    assert.equal(ok.status, 200);
    assert.equal(ok.headers['access-control-allow-origin'], DESKTOP_ORIGIN);
    assert.match(String(ok.headers['access-control-expose-headers']), /content-disposition/i);
    assert.match(String(ok.headers['access-control-expose-headers']), /\betag\b/i, 'the board poll reads its tag');
    const refused = await httpRequest(service.port, { path: '/api/snapshot', headers: { origin: DESKTOP_ORIGIN } });
    assert.equal(refused.status, 401);
    assert.equal(refused.headers['access-control-allow-origin'], DESKTOP_ORIGIN, 'the UI can read the message');
    seenBodies.push(ok.text, refused.text);
  });
});

describe('refused requests', () => {
  const big = JSON.stringify({ description: 'x'.repeat(1024 * 1024 + 16) });
  const cases: Array<{
    name: string;
    method?: string;
    path: string;
    headers?: (token: string, port: number) => Record<string, string>;
    body?: string;
    status: number;
    code: string;
    message?: string;
  }> = [
    { name: 'no token', path: '/api/snapshot', status: 401, code: 'ERR_UNAUTHORIZED', message: TOKEN_MESSAGE },
    {
      name: 'wrong token',
      path: '/api/snapshot',
      headers: () => ({ 'x-nimbrel-token': 'not-the-token' }),
      status: 401,
      code: 'ERR_UNAUTHORIZED',
      message: TOKEN_MESSAGE,
    },
    {
      name: 'token with one character changed',
      path: '/api/board',
      headers: (token) => ({ 'x-nimbrel-token': `${token.slice(0, -1)}${token.endsWith('A') ? 'B' : 'A'}` }),
      status: 401,
      code: 'ERR_UNAUTHORIZED',
      message: TOKEN_MESSAGE,
    },
    {
      name: 'empty token',
      path: '/api/snapshot',
      headers: () => ({ 'x-nimbrel-token': '' }),
      status: 401,
      code: 'ERR_UNAUTHORIZED',
    },
    {
      name: 'token in the query string instead of the header',
      path: '/api/snapshot?token=TOKEN',
      status: 401,
      code: 'ERR_UNAUTHORIZED',
    },
    {
      name: 'the token check also guards the service identity',
      path: '/service/identity',
      status: 401,
      code: 'ERR_UNAUTHORIZED',
    },
    {
      name: 'foreign Host (DNS rebinding)',
      path: '/api/snapshot',
      headers: (token, port) => ({ 'x-nimbrel-token': token, host: `evil.example:${port}` }),
      status: 403,
      code: 'ERR_FORBIDDEN_HOST',
    },
    {
      name: 'loopback Host with another port',
      path: '/api/snapshot',
      headers: (token, port) => ({ 'x-nimbrel-token': token, host: `127.0.0.1:${port + 1}` }),
      status: 403,
      code: 'ERR_FORBIDDEN_HOST',
    },
    {
      name: 'Host without a port',
      path: '/api/snapshot',
      headers: (token) => ({ 'x-nimbrel-token': token, host: 'localhost' }),
      status: 403,
      code: 'ERR_FORBIDDEN_HOST',
    },
    {
      name: 'foreign Host for the UI page too',
      path: '/',
      headers: (_token, port) => ({ host: `attacker.example:${port}` }),
      status: 403,
      code: 'ERR_FORBIDDEN_HOST',
    },
    {
      name: 'foreign Origin with a valid token',
      path: '/api/snapshot',
      headers: (token) => ({ 'x-nimbrel-token': token, origin: 'http://evil.example' }),
      status: 403,
      code: 'ERR_FORBIDDEN_ORIGIN',
    },
    {
      name: 'null Origin',
      path: '/api/snapshot',
      headers: (token) => ({ 'x-nimbrel-token': token, origin: 'null' }),
      status: 403,
      code: 'ERR_FORBIDDEN_ORIGIN',
    },
    {
      name: 'unknown API route',
      path: '/api/no-such-thing',
      headers: (token) => ({ 'x-nimbrel-token': token }),
      status: 404,
      code: 'ERR_ROUTE_NOT_FOUND',
    },
    {
      name: 'malformed JSON',
      method: 'POST',
      path: '/api/ideas',
      headers: (token) => ({ 'x-nimbrel-token': token, 'content-type': 'application/json' }),
      body: '{"description": ',
      status: 400,
      code: 'ERR_MALFORMED_JSON',
    },
    {
      name: 'JSON body over 1 MiB',
      method: 'POST',
      path: '/api/ideas',
      headers: (token) => ({ 'x-nimbrel-token': token, 'content-type': 'application/json' }),
      body: big,
      status: 413,
      code: 'ERR_BODY_TOO_LARGE',
    },
    {
      name: 'oversize body without a token is refused before it is read',
      method: 'POST',
      path: '/api/ideas',
      headers: () => ({ 'content-type': 'application/json' }),
      body: big,
      status: 401,
      code: 'ERR_UNAUTHORIZED',
    },
    {
      name: 'document path into runtime/',
      path: `/api/documents?path=${encodeURIComponent('runtime/zi-ver.token')}`,
      headers: (token) => ({ 'x-nimbrel-token': token }),
      status: 400,
      code: 'ERR_PATH_REFUSED',
    },
    {
      name: 'document path climbing out with dot-dot',
      path: `/api/documents?path=${encodeURIComponent('reports/../runtime/zi-ver.token')}`,
      headers: (token) => ({ 'x-nimbrel-token': token }),
      status: 400,
      code: 'ERR_PATH_REFUSED',
    },
    {
      name: 'download of the token file with an encoded dot-dot',
      path: `/api/documents/download?path=${encodeURIComponent('reports/%2e%2e/runtime/zi-ver.token')}`,
      headers: (token) => ({ 'x-nimbrel-token': token }),
      status: 400,
      code: 'ERR_PATH_REFUSED',
    },
    {
      name: 'UI asset path climbing out of the UI build',
      path: '/..%2f..%2fruntime%2fzi-ver.token',
      status: 404,
      code: 'ERR_ROUTE_NOT_FOUND',
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const response = await httpRequest(service.port, {
        method: c.method ?? 'GET',
        path: c.path.replace('TOKEN', service.token),
        headers: c.headers?.(service.token, service.port) ?? {},
        ...(c.body === undefined ? {} : { body: c.body }),
      });
      seenBodies.push(response.text);
      assert.equal(response.status, c.status, response.text);
      const body = response.body as { error?: { message?: string; code?: string } };
      assert.equal(body.error?.code, c.code, response.text);
      assert.ok(body.error?.message, 'a message to show');
      if (c.message) assert.ok(body.error.message.includes(c.message), body.error.message);
    });
  }

  test('same-origin requests from the served UI and the localhost name are allowed', async () => {
    for (const host of ['127.0.0.1', 'localhost']) {
      const response = await httpRequest(service.port, {
        path: '/api/board',
        headers: {
          host: `${host}:${service.port}`,
          origin: `http://${host}:${service.port}`,
          'x-nimbrel-token': service.token,
        },
      });
      assert.equal(response.status, 200, response.text);
    }
  });
});

describe('the UI at /', () => {
  test('the page carries the bootstrap ahead of the UI script, and assets are served with their types', async () => {
    const page = await httpRequest(service.port, { path: '/' });
    assert.equal(page.status, 200);
    assert.match(String(page.headers['content-type']), /^text\/html/);
    assert.equal(page.headers['x-content-type-options'], 'nosniff');
    const bootstrap = page.text.indexOf('__NIMBREL_TOKEN__');
    assert.ok(bootstrap > 0 && bootstrap < page.text.indexOf('/assets/app.js'));
    assert.ok(!page.text.includes(service.token));
    const asset = await httpRequest(service.port, { path: '/assets/app.js' });
    assert.equal(asset.status, 200);
    assert.match(String(asset.headers['content-type']), /^text\/javascript/);
  });

  test(
    'in a real browser, ui_url hands the token to the UI and leaves the address bar clean',
    { skip: existsSync(CHROMIUM) ? false : 'chromium is not installed' },
    async () => {
      const status = JSON.parse((await runCli(['status', '--hq', service.hq, '--json'])).stdout);
      const profile = scratchDir('nimbrel-chromium-');
      try {
        const dom = await new Promise<string>((resolve, reject) => {
          execFile(
            CHROMIUM,
            [
              '--headless',
              '--no-sandbox',
              '--disable-gpu',
              '--disable-background-networking',
              '--disable-component-update',
              '--disable-sync',
              '--no-first-run',
              `--user-data-dir=${profile}`,
              '--virtual-time-budget=3000',
              '--dump-dom',
              status.ui_url,
            ],
            { timeout: 60_000, encoding: 'utf8' },
            (error, stdout) => (error ? reject(error) : resolve(stdout)),
          );
        });
        const match = /<div id="out">([^<]*)<\/div>/.exec(dom);
        assert.ok(match, dom);
        const seen = JSON.parse(match[1]!.replace(/&quot;/g, '"').replace(/&amp;/g, '&'));
        assert.deepEqual(seen, { token: service.token, base: service.url, href: `${service.url}/` });
      } finally {
        rmSync(profile, { recursive: true, force: true });
      }
    },
  );
});

describe('the token stays secret', () => {
  test('a token that reaches a path is redacted from the error and the log', async () => {
    const response = await httpRequest(service.port, {
      path: `/no-such-page/${service.token}`,
      headers: { 'x-nimbrel-token': service.token },
    });
    assert.equal(response.status, 404);
    seenBodies.push(response.text);
    assert.ok(!response.text.includes(service.token));
  });

  test('no response body seen by this suite and no line of zi-ver.log carries the token', () => {
    assert.ok(seenBodies.length > 10);
    for (const body of seenBodies) assert.ok(!body.includes(service.token), body);
    const log = readFileSync(service.logFile, 'utf8');
    assert.ok(log.includes('GET /api/snapshot 401'), 'the log does record the requests');
    assert.ok(!log.includes(service.token));
  });
});
