/** Task actions that concern work the engine does in the background: a CEO spec asked for, a run stopped. */
import os from 'node:os';
import type { Task } from '../../store/index.js';
import { event, nowIso, type Workspace } from '../context.js';
import { nullableText, type Body } from '../validate.js';

/** The idea now waits for the CEO agent: the card can show it, and an earlier failure is cleared. */
export function specRequested(workspace: Workspace, task: Task): Task {
  const updated: Task = { ...task, spec_error: null, spec_pending: true, updated_at: nowIso() };
  workspace.store.change(
    'tasks',
    updated,
    event('task.spec_requested', 'task', task.id, `CEO Agent is writing the spec of "${task.title}"`),
  );
  return updated;
}

/** Who stops a run: the name the UI sends, else the account the service runs as. */
function personName(payload: Body): string {
  const given = nullableText(payload.by, 'payload.by')?.trim();
  if (given) return given.slice(0, 200);
  try {
    return os.userInfo().username || 'the person';
  } catch {
    return 'the person';
  }
}

/**
 * A running task stopped by the person: blocked at once with who stopped it. The engine sees it
 * leave `running`, ends the run's process group and commits what the agent made so far.
 */
export function stopTask(workspace: Workspace, task: Task, payload: Body): Task {
  const person = personName(payload);
  const updated: Task = { ...task, status: 'blocked', blocked_reason: `stopped by ${person}`, updated_at: nowIso() };
  workspace.store.change(
    'tasks',
    updated,
    event('task.stopped', 'task', task.id, `Task "${task.title}" stopped by ${person}`),
  );
  return updated;
}
