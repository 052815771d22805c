import type { FastifyInstance } from 'fastify';
import type { Workspace } from './context.js';
import type { DocumentIndex } from './documents/index.js';
import { boardJson, snapshotJson } from './snapshot.js';

export function registerBoardRoutes(app: FastifyInstance, workspace: Workspace, documents: DocumentIndex): void {
  app.get('/api/snapshot', async (_request, reply) => {
    reply.type('application/json; charset=utf-8');
    return snapshotJson(workspace, documents);
  });

  app.get('/api/board', async (_request, reply) => {
    reply.type('application/json; charset=utf-8');
    return boardJson(workspace, documents);
  });
}
