import type { FastifyInstance } from 'fastify';
import type { Workspace } from './context.js';
import { taskOutput, type OutputQuery } from './task-output.js';
import { idParam } from './validate.js';

/** The live output of a task's attempts, read page by page while a run goes on. */
export function registerOutputRoutes(app: FastifyInstance, workspace: Workspace): void {
  app.get<{ Params: { id: string }; Querystring: OutputQuery }>('/api/tasks/:id/output', async (request) =>
    taskOutput(workspace, idParam(request.params.id, 'task'), request.query ?? {}),
  );
}
