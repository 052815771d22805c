/**
 * What each attempt of a task came to, kept for the prompts of its later attempts: a retry, a run
 * after a revision or a "run again" is told what was tried before and why it did not do. Kept in
 * the store's meta table (no version, no event): bookkeeping the UI does not poll.
 */
import type { Store } from '../store/index.js';

export interface AttemptRecord {
  attempt: number;
  /** reported, blocked, failed (the adapter's verdict), stopped, or error (the attempt itself failed). */
  outcome: string;
  summary: string;
  reason: string;
  at: string;
}

/** Older attempts beyond this many are dropped: the newest say the most. */
const KEPT = 10;
const TEXT_CHARS = 600;

const keyOf = (taskId: string) => `attempt-history/${taskId}`;

function clip(text: string): string {
  const line = text.trim();
  return line.length > TEXT_CHARS ? `${line.slice(0, TEXT_CHARS - 1)}…` : line;
}

export function attemptHistory(store: Store, taskId: string): AttemptRecord[] {
  const raw = store.getMeta(keyOf(taskId));
  if (!raw) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? (value as AttemptRecord[]) : [];
  } catch {
    return [];
  }
}

export function recordAttempt(store: Store, taskId: string, record: AttemptRecord): void {
  const entry = { ...record, summary: clip(record.summary), reason: clip(record.reason) };
  const kept = [...attemptHistory(store, taskId), entry].slice(-KEPT);
  store.transaction(() => store.setMeta(keyOf(taskId), JSON.stringify(kept)));
}
