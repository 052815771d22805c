import fs from 'node:fs';
import path from 'node:path';

/** The per-attempt entries of `work/<task-id>/`: `attempt-<n>` folders and their request, result and log files. */
const ATTEMPT_ENTRY = /^attempt-\d+(?:\..+)?$/;
const SAFE_ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,199}$/;

/**
 * Moves a task's attempt files into `work/<task-id>/earlier/<k>/` (k counting up from 1) before the
 * task runs again from attempt 1, so the new attempts never overwrite the old ones' folders, results
 * and logs. Returns the HQ-relative folder they went to, or null when there was nothing to keep.
 */
export function setAsideAttempts(hq: string, taskId: string): string | null {
  if (!SAFE_ID.test(taskId)) return null;
  const base = path.join(path.resolve(hq), 'work', taskId);
  let entries: string[];
  try {
    entries = fs.readdirSync(base).filter((name) => ATTEMPT_ENTRY.test(name));
  } catch {
    return null;
  }
  if (entries.length === 0) return null;
  const earlier = path.join(base, 'earlier');
  fs.mkdirSync(earlier, { recursive: true, mode: 0o700 });
  let index = 1;
  while (fs.existsSync(path.join(earlier, String(index)))) index += 1;
  const target = path.join(earlier, String(index));
  fs.mkdirSync(target, { mode: 0o700 });
  for (const name of entries) fs.renameSync(path.join(base, name), path.join(target, name));
  return path.relative(path.resolve(hq), target).split(path.sep).join('/');
}
