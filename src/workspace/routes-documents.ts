import type { FastifyInstance } from 'fastify';
import { brainContextPack, brainDocument, brainPages, lintBrain, markBrainPage } from './brain.js';
import type { Workspace } from './context.js';
import { readDocument, type DocumentIndex } from './documents/index.js';
import { sendDownload } from './downloads.js';
import { selectDirectory } from './select-directory.js';
import { brainSummary } from './snapshot.js';
import { idParam } from './validate.js';

type PathQuery = { Querystring: { path?: unknown } };

/** Documents, downloads, the brain and the directory chooser. */
export function registerDocumentRoutes(app: FastifyInstance, workspace: Workspace, documents: DocumentIndex): void {
  app.get<PathQuery>('/api/documents', async (request) => readDocument(workspace.hq, request.query.path));

  app.get<PathQuery>('/api/documents/download', async (request, reply) =>
    sendDownload(workspace.hq, request.query.path, reply),
  );

  app.get('/api/brain', async () => brainSummary(workspace, documents));

  app.get('/api/brain/pages', async (request) => ({
    pages: brainPages(documents, (request.query ?? {}) as Record<string, unknown>),
  }));

  app.get<PathQuery>('/api/brain/documents', async (request) => brainDocument(workspace, request.query.path));

  app.post('/api/brain/documents/mark', async (request) => markBrainPage(workspace, request.body));

  app.get<{ Params: { id: string } }>('/api/brain/context-packs/:id', async (request) =>
    brainContextPack(workspace, idParam(request.params.id, 'context record')),
  );

  app.post('/api/brain/lint', async () => lintBrain(workspace, documents));

  app.post('/api/select-directory', async () => selectDirectory());
}
