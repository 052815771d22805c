/**
 * When a task joined the dispatch queue (`queued_at`), kept by the store's change path so that
 * every way into `assigned` stamps it and nothing else moves it: an edit of an assigned task
 * keeps its place, and a retry (from `running`) keeps the time of its first queueing.
 */
import type { StoredRecord } from './store.js';

/** The statuses a task that is `assigned` now may have come from and still keep its queue time. */
const KEEPS_PLACE = new Set(['assigned', 'running']);

/** `next` as it is to be stored: stamped with `now` when it has just joined the queue. */
export function withQueueTime(previousStatus: string | undefined, next: StoredRecord, now: string): StoredRecord {
  if (next.status !== 'assigned') return next;
  const queuedAt = (next as { queued_at?: unknown }).queued_at;
  if (previousStatus !== undefined && KEEPS_PLACE.has(previousStatus) && typeof queuedAt === 'string') return next;
  return { ...next, queued_at: now } as StoredRecord;
}
