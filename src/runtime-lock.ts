/**
 * Exclusive per-HQ locks. Each lock is an SQLite file held inside an open `BEGIN EXCLUSIVE`
 * transaction: the kernel's record lock behind it is dropped when the holder exits, however it
 * exits (SIGKILL included), so a crashed service never leaves a stale lock behind.
 */
import Database from 'better-sqlite3';
import { existsSync } from 'node:fs';

export interface HeldLock {
  release(): void;
}

function isBusy(error: unknown): boolean {
  const code = (error as { code?: unknown }).code;
  return code === 'SQLITE_BUSY' || code === 'SQLITE_LOCKED';
}

/** Takes the lock at once, or returns undefined when another process holds it. */
export function tryLock(file: string): HeldLock | undefined {
  const db = new Database(file, { timeout: 0 });
  try {
    db.exec('BEGIN EXCLUSIVE');
  } catch (error) {
    db.close();
    if (isBusy(error)) return undefined;
    throw error;
  }
  let held = true;
  return {
    release() {
      if (!held) return;
      held = false;
      try {
        db.exec('ROLLBACK');
      } finally {
        db.close();
      }
    },
  };
}

/** Waits up to `timeoutMs` for the lock, polling without blocking the event loop. */
export async function acquireLock(file: string, timeoutMs: number): Promise<HeldLock | undefined> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const lock = tryLock(file);
    if (lock || Date.now() >= deadline) return lock;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** True when some other process holds the lock right now. */
export function isLockHeld(file: string): boolean {
  // A holder creates the file first, so no file means no holder (and nothing is created here).
  if (!existsSync(file)) return false;
  const lock = tryLock(file);
  if (!lock) return true;
  lock.release();
  return false;
}
