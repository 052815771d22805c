import type { Store, WorkspaceEvent } from '../store/index.js';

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

type EditableCollection = 'employees' | 'products' | 'adapters';
const ENTITY_OF: Record<EditableCollection, string> = {
  employees: 'employee',
  products: 'product',
  adapters: 'adapter',
};

/**
 * Stores an edited record, raises its collection's version and files "Updated …", or "Archived …"
 * when the edit is what archived it. Call inside the change's transaction.
 */
export function saveEdit<T extends { id: string; status: string }>(
  workspace: Workspace,
  collection: EditableCollection,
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
