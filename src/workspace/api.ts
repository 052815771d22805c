import type { FastifyInstance } from 'fastify';
import { openStore } from '../store/index.js';
import type { Workspace } from './context.js';
import { DocumentIndex } from './documents.js';
import { registerBoardRoutes } from './routes-board.js';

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
  app.addHook('onClose', async () => {
    store.close();
  });
  registerBoardRoutes(app, workspace, documents);
}
