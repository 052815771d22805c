import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { DIST } from './service';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

/**
 * Serves the UI build on its own port with the window globals pointing at a given API base, the way
 * the desktop host injects them. Used where no service may answer (the connecting screen).
 */
export class StaticUi {
  private constructor(
    private readonly server: Server,
    readonly url: string,
  ) {}

  static async start(apiBase: string, token: string): Promise<StaticUi> {
    const globals = `<script>window.__NIMBREL_API_BASE__=${JSON.stringify(apiBase)};window.__NIMBREL_TOKEN__=${JSON.stringify(token)};</script>`;
    const server = createServer(async (request, response) => {
      const path = normalize(new URL(request.url ?? '/', 'http://x').pathname).replace(/^(\.\.[/\\])+/, '');
      const file = path === '/' || !extname(path) ? '/index.html' : path;
      try {
        let body: Buffer | string = await readFile(join(DIST, file));
        if (file === '/index.html') body = body.toString('utf8').replace('<head>', `<head>${globals}`);
        response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
        response.end(body);
      } catch {
        response.writeHead(404).end();
      }
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const address = server.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    return new StaticUi(server, `http://127.0.0.1:${port}/`);
  }

  close(): Promise<void> {
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
