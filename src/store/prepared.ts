import type { Db } from './database.js';
import type { Store } from './store.js';

/**
 * Statements of a table kept beside the records, prepared once per store after their schema is in
 * place: the table is made on first use, so a store that never needs it never has it.
 */
export function statementsFor<T>(schema: string, prepare: (db: Db) => T): (store: Store) => T {
  const prepared = new WeakMap<Store, T>();
  return (store) => {
    let found = prepared.get(store);
    if (!found) {
      store.db.exec(schema);
      found = prepare(store.db);
      prepared.set(store, found);
    }
    return found;
  };
}
