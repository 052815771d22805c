import type { Task } from './types';

/** How the service joins the end of an adapter's standard error to a failure reason. */
const STDERR_MARK = '; standard error ends: ';

export interface ExplainedReason {
  /** What went wrong, as the service worded it. */
  reason: string;
  /** The adapter's standard error, one entry per line; empty when the reason quotes none. */
  stderr: string[];
}

/** A task's blocked or failed reason, with the quoted standard error set apart. */
export function explainReason(text: string): ExplainedReason {
  const at = text.indexOf(STDERR_MARK);
  if (at < 0) return { reason: text.trim(), stderr: [] };
  const stderr = text
    .slice(at + STDERR_MARK.length)
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line !== '');
  return { reason: text.slice(0, at).trim(), stderr };
}

/** The reason a failed or blocked task shows; null for every other status. */
export function stopReason(task: Pick<Task, 'status' | 'failure_reason' | 'blocked_reason'>): string | null {
  if (task.status === 'failed') return task.failure_reason || null;
  if (task.status === 'blocked') return task.blocked_reason || null;
  return null;
}

/** What a card says went wrong: the stop reason, or for an idea the reason its spec failed. */
export function cardReason(
  task: Pick<Task, 'status' | 'failure_reason' | 'blocked_reason' | 'spec_error'>,
): string | null {
  return stopReason(task) ?? (task.status === 'idea' ? task.spec_error || null : null);
}

export type TaskTone = 'danger' | 'warn' | 'running';

/** The tone of a task's card and status strip; null for the quiet statuses. */
export function taskTone(task: Pick<Task, 'status' | 'spec_error'>): TaskTone | null {
  if (task.status === 'failed') return 'danger';
  if (task.status === 'blocked') return 'warn';
  if (task.status === 'running') return 'running';
  if (task.status === 'idea' && task.spec_error) return 'warn';
  return null;
}

/** The first line of a reason, for a card. */
export function firstLine(text: string): string {
  return explainReason(text).reason.split(/\r?\n/, 1)[0] ?? '';
}
