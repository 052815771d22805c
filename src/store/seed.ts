import fs from 'node:fs';
import path from 'node:path';
import { writeFlushedSync } from '../durable-write.js';
import { DOCUMENT_DIR_MODE, DOCUMENT_FILE_MODE, makeFolders, PRIVATE_DIR_MODE } from '../file-modes.js';
import { COLLECTIONS, type Store } from './store.js';
import type { Department, Employee, RuntimeConfig, Workflow } from './types.js';

export const CEO_AGENT_ID = 'ceo-agent';
export const CEO_OFFICE_ID = 'ceo-office';
export const DEFAULT_WORKFLOW_ID = 'default';
export const DOCUMENT_ROOTS = ['reports', 'dashboards', 'memory', 'brain', 'uploads'] as const;

export function defaultRuntimeConfig(now: string): RuntimeConfig {
  return {
    id: 'runtime',
    max_parallel_tasks: 2,
    default_task_timeout_seconds: 3600,
    default_max_attempts: 2,
    schedule_interval_seconds: 60,
    heartbeat_interval_seconds: 30,
    stale_heartbeat_seconds: 120,
    daily_budget_usd: null,
    spent_budget_usd: 0,
    paused: false,
    paused_reason: null,
    updated_at: now,
  };
}

const BRAIN_INDEX = `---
kind: brain_index
---
# Company brain

Knowledge pages consolidated from task reports and memory. Each page names its sources.
`;

/**
 * Gives a new HQ a working firm: the CEO agent in the CEO office, the default
 * workflow and runtime settings, and the document folders. Runs once per HQ;
 * a marker in the store records that it has happened.
 */
export function seedWorkspace(store: Store, hq: string): void {
  for (const root of DOCUMENT_ROOTS) {
    makeFolders(hq, [root], root === 'uploads' ? PRIVATE_DIR_MODE : DOCUMENT_DIR_MODE);
  }
  if (store.getMeta('seeded_at')) return;
  const now = new Date().toISOString();
  const department: Department = {
    id: CEO_OFFICE_ID,
    name: 'CEO Office',
    display_name: 'CEO Office',
    status: 'active',
    created_at: now,
    updated_at: now,
  };
  const ceo: Employee = {
    id: CEO_AGENT_ID,
    name: 'CEO Agent',
    display_name: 'CEO',
    status: 'active',
    role: 'chief executive',
    prompt:
      'You run this firm. Turn ideas into clear specs, route work to the right employee, and review every report before it is accepted.',
    // No adapter until the person gives it one: until then it writes specs with the built-in writer.
    adapter_id: '',
    model_profile_id: 'default',
    department_id: CEO_OFFICE_ID,
    max_concurrent_tasks: 1,
    is_system: true,
    deletable: false,
    created_at: now,
    updated_at: now,
  };
  const workflow: Workflow = {
    id: DEFAULT_WORKFLOW_ID,
    name: 'Default workflow',
    status: 'active',
    steps: ['idea', 'spec', 'assigned', 'running', 'reported'],
    created_at: now,
    updated_at: now,
  };
  const created = (entity: string, id: string) => ({
    type: `${entity}.created`,
    entity_type: entity,
    entity_id: id,
    summary: `Created ${entity} ${id}`,
    timestamp: now,
  });
  store.transaction(() => {
    store.change('departments', department, created('department', CEO_OFFICE_ID), { create: true });
    store.change('employees', ceo, created('employee', CEO_AGENT_ID), { create: true });
    store.change('workflows', workflow, created('workflow', DEFAULT_WORKFLOW_ID), { create: true });
    store.change('runtime', defaultRuntimeConfig(now), null, { create: true });
    // Every collection starts at version 1 so that edits always carry a version.
    for (const collection of COLLECTIONS) if (store.version(collection) === 0) store.bump(collection);
    store.setMeta('seeded_at', now);
  });
  const index = path.join(hq, 'brain', 'index.md');
  if (!fs.existsSync(index)) writeFlushedSync(index, BRAIN_INDEX, DOCUMENT_FILE_MODE);
}
