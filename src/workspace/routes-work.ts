import type { FastifyInstance } from 'fastify';
import { approveConfirmation, rejectConfirmation } from './confirmations.js';
import type { Workspace } from './context.js';
import { createIdea, parseIdea } from './ideas.js';
import { patchSchedule, runScheduleAction } from './schedules.js';
import { createTaskFromBody, patchTask, runTaskAction } from './tasks/index.js';
import { receiveIdeaUpload } from './uploads.js';
import { idParam, objectBody } from './validate.js';
import { expectedVersionOf } from './versions.js';

type IdParams = { Params: { id: string } };

/** Ideas, tasks, schedules and confirmations. */
export function registerWorkRoutes(app: FastifyInstance, workspace: Workspace): void {
  app.post('/api/ideas', async (request, reply) => {
    const record = createIdea(workspace, parseIdea(workspace, request.body));
    return reply.code(201).send(record);
  });

  app.post('/api/ideas/upload', async (request, reply) => {
    const record = await receiveIdeaUpload(workspace, request);
    return reply.code(201).send(record);
  });

  app.post('/api/tasks', async (request, reply) => {
    return reply.code(201).send(createTaskFromBody(workspace, request.body));
  });

  app.patch<IdParams>('/api/tasks/:id', async (request) => {
    return patchTask(workspace, idParam(request.params.id, 'task'), request.body, expectedVersionOf(request));
  });

  app.post<IdParams>('/api/tasks/:id/action', async (request) => {
    const body = objectBody(request.body);
    return runTaskAction(
      workspace,
      idParam(request.params.id, 'task'),
      body.action,
      body.payload ?? {},
      expectedVersionOf(request),
    );
  });

  app.post<IdParams>('/api/schedules/:id/action', async (request) => {
    const body = objectBody(request.body);
    return runScheduleAction(
      workspace,
      idParam(request.params.id, 'schedule'),
      body.action,
      expectedVersionOf(request),
    );
  });

  app.patch<IdParams>('/api/schedules/:id', async (request) => {
    return patchSchedule(workspace, idParam(request.params.id, 'schedule'), request.body, expectedVersionOf(request));
  });

  app.post<IdParams>('/api/confirmations/:id/approve', async (request) => {
    return approveConfirmation(
      workspace,
      idParam(request.params.id, 'confirmation'),
      expectedVersionOf(request),
      request.body,
    );
  });

  app.post<IdParams>('/api/confirmations/:id/reject', async (request) => {
    return rejectConfirmation(
      workspace,
      idParam(request.params.id, 'confirmation'),
      request.body,
      expectedVersionOf(request),
    );
  });
}
