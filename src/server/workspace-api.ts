/**
 * Bridge to the workspace store's routes (src/workspace/api.ts).
 */
import type { FastifyInstance } from 'fastify';

export interface WorkspaceApiModule {
  registerWorkspaceApi(app: FastifyInstance, options: { hq: string }): void | Promise<void>;
  closeWorkspace?: () => void | Promise<void>;
}

export async function loadWorkspaceApi(): Promise<WorkspaceApiModule | undefined> {
  const specifier = '../workspace/api';
  try {
    return (await import(specifier)) as WorkspaceApiModule;
  } catch (error) {
    if ((error as { code?: string }).code === 'ERR_MODULE_NOT_FOUND') return undefined;
    throw error;
  }
}
