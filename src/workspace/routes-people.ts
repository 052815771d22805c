import type { FastifyInstance } from 'fastify';
import type { Workspace } from './context.js';
import { createEmployee, createProduct, patchEmployee, patchProduct } from './people.js';
import { idParam } from './validate.js';
import { expectedVersionOf } from './versions.js';

type IdParams = { Params: { id: string } };

/** Employees and products. */
export function registerPeopleRoutes(app: FastifyInstance, workspace: Workspace): void {
  app.post('/api/employees', async (request, reply) => {
    return reply.code(201).send(createEmployee(workspace, request.body));
  });

  app.patch<IdParams>('/api/employees/:id', async (request) => {
    return patchEmployee(workspace, idParam(request.params.id, 'employee'), request.body, expectedVersionOf(request));
  });

  app.post('/api/products', async (request, reply) => {
    return reply.code(201).send(createProduct(workspace, request.body));
  });

  app.patch<IdParams>('/api/products/:id', async (request) => {
    return patchProduct(workspace, idParam(request.params.id, 'product'), request.body, expectedVersionOf(request));
  });
}
