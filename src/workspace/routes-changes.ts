import fs from 'node:fs';
import type { FastifyInstance } from 'fastify';
import type { Workspace } from './context.js';
import { contentDisposition } from './downloads.js';
import { taskChanges, taskFileDiff, taskPatchFile } from './tasks/changes.js';
import { idParam } from './validate.js';

type ChangesRequest = { Params: { id: string }; Querystring: { path?: unknown } };

/** What a task's branch changed: the listing, one file's diff, and the whole patch to download. */
export function registerChangesRoutes(app: FastifyInstance, workspace: Workspace): void {
  app.get<ChangesRequest>('/api/tasks/:id/changes', async (request) =>
    taskChanges(workspace, idParam(request.params.id, 'task')),
  );

  app.get<ChangesRequest>('/api/tasks/:id/changes/diff', async (request) =>
    taskFileDiff(workspace, idParam(request.params.id, 'task'), request.query?.path),
  );

  app.get<ChangesRequest>('/api/tasks/:id/changes/patch', async (request, reply) => {
    const id = idParam(request.params.id, 'task');
    const { file, cleanup } = await taskPatchFile(workspace, id);
    const stream = fs.createReadStream(file);
    stream.on('close', cleanup);
    return reply
      .header('content-type', 'text/x-diff; charset=utf-8')
      .header('content-disposition', contentDisposition(`${id}.patch`))
      .header('x-content-type-options', 'nosniff')
      .header('cache-control', 'no-store')
      .send(stream);
  });
}
