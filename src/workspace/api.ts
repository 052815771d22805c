import multipart from '@fastify/multipart';
import type { FastifyInstance } from 'fastify';
import { openStore } from '../store/index.js';
import type { Workspace } from './context.js';
import { DocumentIndex } from './documents/index.js';
import { registerBoardRoutes } from './routes-board.js';
import { registerDocumentRoutes } from './routes-documents.js';
import { registerPeopleRoutes } from './routes-people.js';
import { registerSettingsRoutes } from './routes-settings.js';
import { registerWorkRoutes } from './routes-work.js';
import { removeUnclaimedUploads, UPLOAD_LIMITS } from './uploads.js';
import { realFolder } from './document-paths.js';
import { finishFileCommits } from './file-commit.js';
import { stopRunningChecks } from './command-check.js';

/** Finishes or undoes what a crash interrupted, before the first request is served. */
function recoverFromCrash(workspace: Workspace): void {
  const brain = realFolder(workspace.hq, 'brain');
  finishFileCommits(workspace, brain === undefined ? [] : [brain]);
  removeUnclaimedUploads(workspace);
}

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
  recoverFromCrash(workspace);
  const documents = new DocumentIndex(options.hq);
  // Checks under way are ended first, so that their requests answer and the close can finish.
  app.addHook('preClose', async () => {
    stopRunningChecks();
  });
  app.addHook('onClose', async () => {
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
