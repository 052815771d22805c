import { isEngineRunning } from '../engine/engine-registry.js';
import { sandboxState } from '../engine/sandbox.js';
import type { Collection, RuntimeConfig, Schedule } from '../store/index.js';
import { CachedBody, jsonObject, MemberCache, type Body } from './cached-body.js';
import type { Workspace } from './context.js';
import type { DocumentIndex } from './documents/index.js';
import { EventWindow } from './event-window.js';

const startedAt = new Date().toISOString();

/**
 * The snapshot carries the newest events and each schedule's latest runs only: the store keeps
 * everything, but the UI pages through a short feed and a body that grew with every event the
 * engine files would make every poll slower. `counts.events` is the number of events sent.
 */
export const SNAPSHOT_EVENT_LIMIT = 2000;
export const SNAPSHOT_RUN_HISTORY_LIMIT = 50;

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
    sandbox: sandboxState(),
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
    events: Math.min(store.eventCount(), SNAPSHOT_EVENT_LIMIT),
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

/** Schedules as JSON texts, each with only its latest runs. */
function schedulesJson(workspace: Workspace): string[] {
  return workspace.store.listJson('schedules').map((text) => {
    const schedule = JSON.parse(text) as Schedule;
    if (schedule.run_history.length <= SNAPSHOT_RUN_HISTORY_LIMIT) return text;
    return JSON.stringify({ ...schedule, run_history: schedule.run_history.slice(-SNAPSHOT_RUN_HISTORY_LIMIT) });
  });
}

/** The document listings a payload shows, as JSON texts; they are part of its cache key. */
function documentParts(workspace: Workspace, documents: DocumentIndex, full: boolean): Record<string, string> {
  const parts: Record<string, string> = { reports: JSON.stringify(documents.documents('reports')) };
  if (full) {
    parts.dashboards = JSON.stringify(documents.documents('dashboards'));
    parts.memory = JSON.stringify(documents.memory());
    parts.brain = JSON.stringify(brainSummary(workspace, documents));
  }
  return parts;
}

const RECORD_MEMBERS: Record<'board' | 'snapshot', Collection[]> = {
  board: ['tasks', 'confirmations'],
  snapshot: ['tasks', 'confirmations', 'employees', 'products', 'departments', 'workflows', 'adapters'],
};

/**
 * The payload's members in order. Stored records are already JSON text, so lists are spliced in
 * as they are; each list is encoded again only when its collection's version has moved.
 */
function members(
  workspace: Workspace,
  { members: cache, events }: PayloadCaches,
  docs: Record<string, string>,
  kind: 'board' | 'snapshot',
): Buffer[][] {
  const { store } = workspace;
  const reportCount = (JSON.parse(docs.reports) as unknown[]).length;
  const fresh = (name: string, value: unknown) => [Buffer.from(`${JSON.stringify(name)}:${JSON.stringify(value)}`)];
  const records = (collection: Collection) =>
    cache.member(collection, store.version(collection), () => store.listJsonArray(collection));
  const out = [
    fresh('generated_at', new Date().toISOString()),
    fresh('runtime', runtimeInfo(workspace)),
    fresh('counts', counts(workspace, reportCount)),
    fresh('entity_versions', store.versions()),
    ...RECORD_MEMBERS[kind].map(records),
    cache.member('schedules', store.version('schedules'), () => list(schedulesJson(workspace))),
  ];
  for (const [name, json] of Object.entries(docs)) out.push(cache.member(name, json, () => json));
  if (kind === 'snapshot') {
    out.push(cache.member('events', store.lastEventSeq(), () => events.parts(store)));
  }
  return out;
}

/**
 * A payload body, built again only when the store's state key or a document listing has
 * changed since the last one: the same versions give the same bytes, `generated_at` included.
 */
function cachedPayload(
  workspace: Workspace,
  documents: DocumentIndex,
  caches: PayloadCaches,
  kind: 'board' | 'snapshot',
): Body {
  const { store } = workspace;
  return store.read(() => {
    const docs = documentParts(workspace, documents, kind === 'snapshot');
    // Whether the engine runs is no stored state, yet the runtime's `alive` shows it.
    const engine = isEngineRunning(store) ? 'engine' : 'no engine';
    const key = [store.stateKey(), engine, ...Object.values(docs)].join('\u0000');
    return caches[kind].get(key, () => jsonObject(members(workspace, caches, docs, kind)));
  });
}

/** What the board and snapshot routes keep between polls. */
export interface PayloadCaches {
  board: CachedBody;
  snapshot: CachedBody;
  members: MemberCache;
  events: EventWindow;
}

export function payloadCaches(): PayloadCaches {
  return {
    board: new CachedBody(),
    snapshot: new CachedBody(),
    members: new MemberCache(),
    events: new EventWindow(SNAPSHOT_EVENT_LIMIT),
  };
}

export function boardBody(workspace: Workspace, documents: DocumentIndex, caches: PayloadCaches): Body {
  return cachedPayload(workspace, documents, caches, 'board');
}

export function snapshotBody(workspace: Workspace, documents: DocumentIndex, caches: PayloadCaches): Body {
  return cachedPayload(workspace, documents, caches, 'snapshot');
}
