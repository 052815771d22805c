import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { acceptedEncoding, type Body } from './cached-body.js';
import type { Workspace } from './context.js';
import type { DocumentIndex } from './documents/index.js';
import { boardBody, payloadCaches, snapshotBody } from './snapshot.js';

/** Adds a name to the Vary header without dropping what the origin check put there. */
function vary(reply: FastifyReply, name: string): void {
  const current = reply.getHeader('vary');
  reply.header('vary', current ? `${String(current)}, ${name}` : name);
}

/** Sends a cached body: 304 when the client holds it already, compressed when it accepts that. */
async function sendBody(request: FastifyRequest, reply: FastifyReply, body: Body): Promise<FastifyReply> {
  vary(reply, 'Accept-Encoding');
  reply.header('etag', body.etag).header('cache-control', 'no-cache');
  if (request.headers['if-none-match'] === body.etag) return reply.code(304).send();
  reply.type('application/json; charset=utf-8');
  const encoding = acceptedEncoding(request.headers['accept-encoding'], body.json.length);
  if (encoding === undefined) return reply.send(body.json);
  return reply.header('content-encoding', encoding).send(await body.encoded(encoding));
}

export function registerBoardRoutes(app: FastifyInstance, workspace: Workspace, documents: DocumentIndex): void {
  const caches = payloadCaches();

  app.get('/api/snapshot', (request, reply) => sendBody(request, reply, snapshotBody(workspace, documents, caches)));

  app.get('/api/board', (request, reply) => sendBody(request, reply, boardBody(workspace, documents, caches)));
}
