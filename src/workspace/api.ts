import multipart from '@fastify/multipart';
import type { FastifyInstance } from 'fastify';
import { Upkeep } from '../engine/upkeep.js';
import { log } from '../server/log.js';
import { openStore } from '../store/index.js';
import type { Workspace } from './context.js';
import { DocumentIndex } from './documents.js';
import { registerBoardRoutes } from './routes-board.js';
import { registerDocumentRoutes } from './routes-documents.js';
import { registerPeopleRoutes } from './routes-people.js';
import { registerSettingsRoutes } from './routes-settings.js';
import { registerWorkRoutes } from './routes-work.js';
import { UPLOAD_LIMITS } from './uploads.js';

export interface WorkspaceApiOptions {
  hq: string;
}

/**
 * Registers every `/api/...` operation of the Runtime Control API on `app`.
 * Opens the HQ's workspace store (seeding a new HQ) and closes it when the
 * app closes. Errors are thrown as ApiErrors for the server to render.
 */
export async function registerWorkspaceApi(app: FastifyInstance, options: WorkspaceApiOptions): Promise<void> {
  const store = openStore(options.hq);
  const workspace: Workspace = { hq: options.hq, store };
  const documents = new DocumentIndex(options.hq);
  const upkeep = new Upkeep({ workspace, documents, log });
  app.addHook('onReady', async () => upkeep.start());
  // A change through the API may be a schedule that is due sooner than the next tick.
  app.addHook('onResponse', (request, reply, done) => {
    if (request.method !== 'GET' && reply.statusCode < 300) upkeep.wake();
    done();
  });
  app.addHook('onClose', async () => {
    upkeep.stop();
    store.close();
  });
  if (!app.hasContentTypeParser('multipart/form-data')) {
    await app.register(multipart, {
      // Keep the folder-relative names the UI sends; they are cleaned before use.
      preservePath: true,
      limits: { files: UPLOAD_LIMITS.files, fileSize: UPLOAD_LIMITS.fileBytes },
    });
  }
  registerBoardRoutes(app, workspace, documents);
  registerWorkRoutes(app, workspace);
  registerPeopleRoutes(app, workspace);
  registerDocumentRoutes(app, workspace, documents);
  registerSettingsRoutes(app, workspace);
}
