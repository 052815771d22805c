import multipart from '@fastify/multipart';
import type { FastifyInstance } from 'fastify';
import { Engine } from '../engine/engine.js';
import { setUpSandbox } from '../engine/sandbox.js';
import { Upkeep } from '../engine/upkeep.js';
import { log } from '../server/log.js';
import { openStore } from '../store/index.js';
import type { Workspace } from './context.js';
import { DocumentIndex } from './documents/index.js';
import { registerBoardRoutes } from './routes-board.js';
import { registerChangesRoutes } from './routes-changes.js';
import { registerDocumentRoutes } from './routes-documents.js';
import { registerOutputRoutes } from './routes-output.js';
import { registerPeopleRoutes } from './routes-people.js';
import { registerSettingsRoutes } from './routes-settings.js';
import { registerWorkRoutes } from './routes-work.js';
import { removeUnclaimedUploads, UPLOAD_LIMITS } from './uploads.js';
import { realFolder } from './document-paths.js';
import { finishFileCommits } from './file-commit.js';
import { stopRunningChecks } from './command-check.js';

/** Finishes or undoes what a crash interrupted, before the first request is served. */
function recoverFromCrash(workspace: Workspace): void {
  // The folders whose documents are written through staged commits (the user's brain marks, reports).
  const folders = ['brain', 'reports', 'memory'].map((folder) => realFolder(workspace.hq, folder));
  finishFileCommits(
    workspace,
    folders.filter((folder): folder is string => folder !== undefined),
  );
  removeUnclaimedUploads(workspace);
}

export interface WorkspaceApiOptions {
  hq: string;
  /** Texts that must never reach an adapter (the token). */
  secrets?: string[];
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
  const sandbox = setUpSandbox(options.hq);
  log(`sandbox: ${sandbox.reason}`);
  const documents = new DocumentIndex(options.hq);
  // A finished run gives the upkeep memory to write; a schedule's new task gives the engine work.
  const upkeep = new Upkeep({ workspace, documents, log, onTasksCreated: () => engine.wake() });
  const engine = new Engine({
    workspace,
    documents,
    secrets: options.secrets ?? [],
    onRunEnded: () => upkeep.wake(),
  });
  // The engine starts once the server listens, so a slow recovery never delays the first answer.
  app.addHook('onListen', async () => {
    engine.start();
    upkeep.start();
  });
  // Checks and runs under way are ended first, so that their requests answer and the close can finish.
  app.addHook('preClose', async () => {
    stopRunningChecks();
    upkeep.stop();
    engine.stop();
    await Promise.all([engine.settled(), upkeep.idle()]);
  });
  app.addHook('onClose', async () => {
    store.close();
  });
  // Whatever the API changed (an assignment, a resume, a new adapter or schedule) may give the engine work.
  app.addHook('onResponse', (request, _reply, done) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      engine.wake();
      upkeep.wake();
    }
    done();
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
  registerOutputRoutes(app, workspace);
  registerChangesRoutes(app, workspace);
  registerPeopleRoutes(app, workspace);
  registerDocumentRoutes(app, workspace, documents);
  registerSettingsRoutes(app, workspace);
}
