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
