/**
 * The server factory: every security check, the error envelope, the workspace API and the UI.
 * Tests build it on port 0; the service process (`serve.ts`) builds it on its chosen port.
 */
import Fastify, { type FastifyInstance, type FastifyReply, type FastifyRequest } from 'fastify';
import path from 'node:path';
import { installErrorHandling, JSON_BODY_LIMIT, sendError, toApiError } from './error-handler.js';
import { installJsonBodyParser } from './json-body.js';
import { log } from './log.js';
import { answerPreflight, checkHost, checkOrigin, checkToken } from './security.js';
import { registerUi } from './ui.js';
import { registerWorkspaceApi } from '../workspace/api.js';

export const SERVICE_NAME = 'nimbrel-zi-ver';

export interface ServerOptions {
  hq: string;
  token: string;
  /** Port to listen on in `startServer`; 0 picks a free one. */
  port?: number;
  host?: string;
  /** Directory holding the UI build; without it `/` serves a short notice page. */
  source?: string;
  /** Log changes and refusals, one line each (on in the service process, off by default). */
  logRequests?: boolean;
}

export async function buildServer(options: ServerOptions): Promise<FastifyInstance> {
  const hq = path.resolve(options.hq);
  const app = Fastify({
    logger: false,
    bodyLimit: JSON_BODY_LIMIT,
    // The Host check below is the authority; never trust forwarding headers.
    trustProxy: false,
    forceCloseConnections: 'idle',
  });
  installErrorHandling(app);
  installJsonBodyParser(app);

  // First gate for every request, before routing or body parsing: Host, then Origin, then the
  // preflight. A refusal here is answered directly, so no handler ever sees the request.
  app.addHook('onRequest', (request: FastifyRequest, reply: FastifyReply, done) => {
    try {
      checkHost(request);
      checkOrigin(request, reply);
      if (request.method === 'OPTIONS') {
        answerPreflight(request, reply);
        return;
      }
    } catch (error) {
      sendError(reply, toApiError(error));
      return;
    }
    done();
  });

  if (options.logRequests) {
    app.addHook('onResponse', (request, reply, done) => {
      // The UI polls every few seconds; successful reads would drown everything else.
      const quietRead = ['GET', 'HEAD', 'OPTIONS'].includes(request.method) && reply.statusCode < 400;
      if (!quietRead) {
        // Only the path: a query may hold a document path, and nothing from headers is logged.
        const pathOnly = request.url.split('?')[0] ?? '';
        log(`${request.method} ${pathOnly} ${reply.statusCode} ${reply.elapsedTime.toFixed(1)}ms`);
      }
      done();
    });
  }

  // Everything that needs the token lives in this scope; its hook runs for its routes only.
  await app.register(async (scope) => {
    scope.addHook('onRequest', (request, _reply, done) => {
      try {
        checkToken(request, options.token);
      } catch (error) {
        done(error as Error);
        return;
      }
      done();
    });

    scope.get('/service/identity', () => ({ service: SERVICE_NAME, pid: process.pid, hq }));

    // Opens (and on first use creates) the HQ's store; it closes the store when the app closes.
    await registerWorkspaceApi(scope, { hq, secrets: [options.token] });
  });

  registerUi(app, options.source);
  return app;
}

/** Builds the server and listens; `port` 0 (the default) picks a free port. */
export async function startServer(
  options: ServerOptions,
): Promise<{ app: FastifyInstance; port: number; url: string }> {
  const app = await buildServer(options);
  const host = options.host ?? '127.0.0.1';
  await app.listen({ port: options.port ?? 0, host });
  const address = app.server.address();
  const port = typeof address === 'object' && address !== null ? address.port : (options.port ?? 0);
  return { app, port, url: `http://${host}:${port}` };
}
