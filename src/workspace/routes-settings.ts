import type { FastifyInstance } from 'fastify';
import type { Workspace } from './context.js';
import { runRuntimeAction } from './runtime-action.js';
import { checkAdapterCommand, checkExistingAdapter, createAdapter, patchAdapter, registerPreset } from './adapters.js';
import { patchRuntimeSettings, settingsDocument } from './settings.js';
import { idParam } from './validate.js';
import { expectedVersionOf } from './versions.js';

type IdParams = { Params: { id: string } };

/** Runtime settings, adapters and runtime actions. */
export function registerSettingsRoutes(app: FastifyInstance, workspace: Workspace): void {
  app.get('/api/settings', async () => settingsDocument(workspace));

  app.patch('/api/settings/runtime', async (request) => patchRuntimeSettings(workspace, request.body));

  app.post('/api/settings/adapters/check', async (request) => checkAdapterCommand(workspace, request.body));

  app.post<IdParams>('/api/settings/adapters/:id/check', async (request) =>
    checkExistingAdapter(workspace, idParam(request.params.id, 'adapter')),
  );

  app.post('/api/settings/adapters/register-preset', async (request, reply) =>
    reply.code(201).send(await registerPreset(workspace, request.body)),
  );

  app.post('/api/settings/adapters', async (request, reply) =>
    reply.code(201).send(createAdapter(workspace, request.body, expectedVersionOf(request))),
  );

  app.patch<IdParams>('/api/settings/adapters/:id', async (request) =>
    patchAdapter(workspace, idParam(request.params.id, 'adapter'), request.body, expectedVersionOf(request)),
  );

  app.post('/api/runtime/action', async (request) => runRuntimeAction(workspace, request.body));
}
