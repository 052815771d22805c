import type { Store, StoredRecord, WorkspaceEvent } from '../store/index.js';

/** What every operation works on: the HQ directory and its open store. */
export interface Workspace {
  hq: string;
  store: Store;
}

export function nowIso(): string {
  return new Date().toISOString();
}

/** Appends one event; call inside the change's transaction. */
export function recordEvent(
  workspace: Workspace,
  type: string,
  entityType: string,
  entityId: string,
  summary: string,
): void {
  const event: WorkspaceEvent = {
    type,
    entity_type: entityType,
    entity_id: entityId,
    summary,
    timestamp: nowIso(),
  };
  workspace.store.appendEvent(event);
}

type EntityCollection = 'tasks' | 'employees' | 'products' | 'adapters';
const ENTITY_OF: Record<EntityCollection, string> = {
  tasks: 'task',
  employees: 'employee',
  products: 'product',
  adapters: 'adapter',
};

/** Stores a new record, raises its collection's version and files "Created …". Call inside the change's transaction. */
export function saveNew<T extends StoredRecord>(workspace: Workspace, collection: EntityCollection, record: T): T {
  workspace.store.insert(collection, record);
  workspace.store.bump(collection);
  const entity = ENTITY_OF[collection];
  recordEvent(workspace, `${entity}.created`, entity, record.id, `Created ${entity} ${record.id}`);
  return record;
}

/**
 * Stores an edited record, raises its collection's version and files "Updated …", or "Archived …"
 * when the edit is what archived it. Call inside the change's transaction.
 */
export function saveEdit<T extends { id: string; status: string }>(
  workspace: Workspace,
  collection: EntityCollection,
  before: { status: string },
  updated: T,
): T {
  workspace.store.update(collection, updated);
  workspace.store.bump(collection);
  const entity = ENTITY_OF[collection];
  const archived = updated.status === 'archived' && before.status !== 'archived';
  recordEvent(
    workspace,
    `${entity}.${archived ? 'archived' : 'updated'}`,
    entity,
    updated.id,
    `${archived ? 'Archived' : 'Updated'} ${entity} ${updated.id}`,
  );
  return updated;
}
