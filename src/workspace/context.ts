import type { Collection, NewEvent, StoredRecord, Store } from '../store/index.js';

/** What every operation works on: the HQ directory and its open store. */
export interface Workspace {
  hq: string;
  store: Store;
}

export function nowIso(): string {
  return new Date().toISOString();
}

/** An event of the feed; the store stamps its time. */
export function event(type: string, entityType: string, entityId: string, summary: string): NewEvent {
  return { type, entity_type: entityType, entity_id: entityId, summary };
}

/** Files an event that changes no record; record changes file theirs through `store.change`. */
export function recordEvent(
  workspace: Workspace,
  type: string,
  entityType: string,
  entityId: string,
  summary: string,
): void {
  workspace.store.appendEvent(event(type, entityType, entityId, summary));
}

type EntityCollection = Extract<Collection, 'tasks' | 'employees' | 'products' | 'adapters'>;
const ENTITY_OF: Record<EntityCollection, string> = {
  tasks: 'task',
  employees: 'employee',
  products: 'product',
  adapters: 'adapter',
};

/** Adds a new record through the change path, filed as "Created …". */
export function saveNew<T extends StoredRecord>(workspace: Workspace, collection: EntityCollection, record: T): T {
  const entity = ENTITY_OF[collection];
  workspace.store.change(
    collection,
    record,
    event(`${entity}.created`, entity, record.id, `Created ${entity} ${record.id}`),
    {
      create: true,
    },
  );
  return record;
}

/** Stores an edited record through the change path, filed as "Updated …", or "Archived …" when the edit archived it. */
export function saveEdit<T extends { id: string; status: string }>(
  workspace: Workspace,
  collection: EntityCollection,
  before: { status: string },
  updated: T,
): T {
  const entity = ENTITY_OF[collection];
  const archived = updated.status === 'archived' && before.status !== 'archived';
  const verb = archived ? 'archived' : 'updated';
  workspace.store.change(
    collection,
    updated,
    event(`${entity}.${verb}`, entity, updated.id, `${archived ? 'Archived' : 'Updated'} ${entity} ${updated.id}`),
  );
  return updated;
}
