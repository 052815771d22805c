import { openDatabase } from './database.js';
import { seedWorkspace } from './seed.js';
import { Store } from './store.js';

export { Store, COLLECTIONS } from './store.js';
export type { Collection, NewEvent, StoredRecord, WorkspaceEvent } from './store.js';
export { CEO_AGENT_ID, CEO_OFFICE_ID, DEFAULT_WORKFLOW_ID, DOCUMENT_ROOTS, defaultRuntimeConfig } from './seed.js';
export * from './types.js';

/** Opens the HQ's workspace store (HQ/state/workspace.sqlite), seeding a new HQ. */
export function openStore(hq: string): Store {
  const store = new Store(openDatabase(hq));
  try {
    seedWorkspace(store, hq);
  } catch (error) {
    store.close();
    throw error;
  }
  return store;
}
