import { isEngineRunning } from '../engine/engine-registry.js';
import type { RuntimeConfig } from '../store/index.js';
import type { Workspace } from './context.js';
import type { DocumentIndex } from './documents/index.js';

const startedAt = new Date().toISOString();

function runtimeInfo(workspace: Workspace): Record<string, unknown> {
  const config = workspace.store.get<RuntimeConfig>('runtime', 'runtime');
  const paused = config?.paused === true;
  return {
    alive: !paused && isEngineRunning(workspace.store),
    status: paused ? 'paused' : 'running',
    paused,
    paused_reason: config?.paused_reason ?? null,
    pid: process.pid,
    started_at: startedAt,
  };
}

function counts(workspace: Workspace, reports: number): Record<string, number> {
  const { store } = workspace;
  return {
    running_tasks: store.count('tasks', 'running'),
    assigned_tasks: store.count('tasks', 'assigned'),
    tasks: store.count('tasks'),
    active_schedules: store.count('schedules', 'active'),
    active_products: store.count('products', 'active'),
    active_employees: store.count('employees', 'active'),
    pending_confirmations: store.count('confirmations', 'pending'),
    reports,
    events: store.eventCount(),
  };
}

export function lintStatus(workspace: Workspace): Record<string, unknown> {
  const stored = workspace.store.getMeta('brain_lint');
  if (stored) return JSON.parse(stored) as Record<string, unknown>;
  return { status: 'ok', checked_at: null, issues: [] };
}

export function brainSummary(workspace: Workspace, documents: DocumentIndex): Record<string, unknown> {
  return {
    pages: documents.brainPages(),
    recent_context_packs: documents.brainRecords('context-packs'),
    recent_patches: documents.brainRecords('patches'),
    lint_status: lintStatus(workspace),
  };
}

const list = (items: string[]): string => `[${items.join(',')}]`;

/**
 * The board payload; call inside a store read. Stored records are already JSON text, so
 * lists are spliced in as they are instead of being parsed and encoded again.
 */
function boardParts(workspace: Workspace, documents: DocumentIndex): string[] {
  const { store } = workspace;
  const reports = documents.documents('reports');
  return [
    `"generated_at":${JSON.stringify(new Date().toISOString())}`,
    `"runtime":${JSON.stringify(runtimeInfo(workspace))}`,
    `"counts":${JSON.stringify(counts(workspace, reports.length))}`,
    `"entity_versions":${JSON.stringify(store.versions())}`,
    `"tasks":${list(store.listJson('tasks'))}`,
    `"schedules":${list(store.listJson('schedules'))}`,
    `"confirmations":${list(store.listJson('confirmations'))}`,
    `"reports":${JSON.stringify(reports)}`,
  ];
}

export function boardJson(workspace: Workspace, documents: DocumentIndex): string {
  return workspace.store.read(() => `{${boardParts(workspace, documents).join(',')}}`);
}

export function snapshotJson(workspace: Workspace, documents: DocumentIndex): string {
  const { store } = workspace;
  return store.read(() => {
    const parts = boardParts(workspace, documents);
    parts.push(
      // The whole feed, newest first: the command centre counts and filters all of it.
      `"events":${list(store.eventsJson())}`,
      `"employees":${list(store.listJson('employees'))}`,
      `"products":${list(store.listJson('products'))}`,
      `"departments":${list(store.listJson('departments'))}`,
      `"workflows":${list(store.listJson('workflows'))}`,
      `"adapters":${list(store.listJson('adapters'))}`,
      `"dashboards":${JSON.stringify(documents.documents('dashboards'))}`,
      `"memory":${JSON.stringify(documents.memory())}`,
      `"brain":${JSON.stringify(brainSummary(workspace, documents))}`,
    );
    return `{${parts.join(',')}}`;
  });
}
