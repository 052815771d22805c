import type { Store } from '../store/index.js';

/** Which stores have a running engine, so the snapshot can say whether the runtime is alive. */
const running = new WeakSet<Store>();

export function markEngineRunning(store: Store, on: boolean): void {
  if (on) running.add(store);
  else running.delete(store);
}

export function isEngineRunning(store: Store): boolean {
  return running.has(store);
}
