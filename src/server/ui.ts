/**
 * Serves the workspace UI build at `/`. The page served as `index.html` gets a small script in
 * front of everything else that takes the token from the URL fragment (`ui_url` carries it as
 * `#token=…`, never in a query string), keeps it for this tab's reloads, puts it and the API base
 * into the window globals the UI reads, and clears it from the address bar.
 */
import { existsSync, readFileSync, realpathSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm',
};

export const TOKEN_BOOTSTRAP = `<script>(function () {
  var key = 'nimbrel.zi-ver.token';
  var token = null;
  try {
    var hash = location.hash.replace(/^#/, '');
    var parts = hash ? hash.split('&') : [];
    var rest = [];
    for (var i = 0; i < parts.length; i++) {
      if (parts[i].indexOf('token=') === 0) token = decodeURIComponent(parts[i].slice(6));
      else rest.push(parts[i]);
    }
    if (token) {
      try { sessionStorage.setItem(key, token); } catch (e) {}
      history.replaceState(history.state, '', location.pathname + location.search + (rest.length ? '#' + rest.join('&') : ''));
    } else {
      try { token = sessionStorage.getItem(key); } catch (e) {}
    }
  } catch (e) {}
  if (token) {
    window.__NIMBREL_API_BASE__ = location.origin;
    window.__NIMBREL_TOKEN__ = token;
  }
})();</script>`;

const MISSING_UI_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Nimbrel ZI Ver</title></head>
<body><h1>Nimbrel ZI Ver is running</h1>
<p>No workspace UI build was found. Build <code>nimbrel-zi-ver</code> or start the service with <code>--source</code>.</p>
</body></html>
`;

/** Puts the bootstrap script first in `<head>` so it runs before any of the UI's scripts. */
export function injectBootstrap(html: string): string {
  const head = /<head[^>]*>/i.exec(html);
  if (head) {
    const at = head.index + head[0].length;
    return `${html.slice(0, at)}\n${TOKEN_BOOTSTRAP}${html.slice(at)}`;
  }
  return `${TOKEN_BOOTSTRAP}\n${html}`;
}

/** The checkout's UI build, looked for beside the directory that holds this module or the bundle. */
export function defaultUiSource(): string | undefined {
  let dir = path.dirname(fileURLToPath(import.meta.url));
  for (let i = 0; i < 4; i += 1) {
    const candidate = path.join(dir, 'nimbrel-zi-ver', 'dist');
    if (existsSync(path.join(candidate, 'index.html'))) return candidate;
    dir = path.dirname(dir);
  }
  return undefined;
}

/** Resolves a URL path to a regular file inside `root`, or undefined. Symlinks may not leave it. */
function resolveAsset(root: string, urlPath: string): string | undefined {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return undefined;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return undefined;
  const relative = path.posix.normalize(`/${decoded}`).replace(/^\/+/, '');
  if (relative.split('/').includes('..')) return undefined;
  try {
    const real = realpathSync(path.join(root, relative));
    if (real !== root && !real.startsWith(`${root}${path.sep}`)) return undefined;
    return statSync(real).isFile() ? real : undefined;
  } catch {
    return undefined;
  }
}

function setPageHeaders(reply: FastifyReply): FastifyReply {
  return reply
    .header('x-content-type-options', 'nosniff')
    .header('x-frame-options', 'DENY')
    .header('referrer-policy', 'no-referrer');
}

export function registerUi(app: FastifyInstance, source: string | undefined): void {
  const root = source === undefined ? undefined : realpathSync(source);

  const sendIndex = (reply: FastifyReply) => {
    const index = root === undefined ? undefined : resolveAsset(root, 'index.html');
    const html = index === undefined ? MISSING_UI_PAGE : readFileSync(index, 'utf8');
    return setPageHeaders(reply)
      .header('cache-control', 'no-store')
      .type('text/html; charset=utf-8')
      .send(injectBootstrap(html));
  };

  app.get('/', (_request, reply) => sendIndex(reply));

  app.get('/*', (request: FastifyRequest, reply: FastifyReply) => {
    const urlPath = request.url.split('?')[0] ?? '/';
    // API-like paths never fall back to the page; unknown ones are plain 404s.
    if (urlPath.startsWith('/api/') || urlPath === '/api' || urlPath.startsWith('/service/')) {
      return reply.callNotFound();
    }
    if (urlPath === '/index.html') return sendIndex(reply);
    const file = root === undefined ? undefined : resolveAsset(root, urlPath);
    if (file === undefined) return reply.callNotFound();
    const type = CONTENT_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
    const immutable = urlPath.startsWith('/assets/');
    return setPageHeaders(reply)
      .header('cache-control', immutable ? 'public, max-age=31536000, immutable' : 'no-cache')
      .type(type)
      .send(readFileSync(file));
  });
}
