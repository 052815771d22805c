import type { Task } from '../store/index.js';
import { nowIso, recordEvent, type Workspace } from '../workspace/context.js';

export interface TaskEvent {
  type: string;
  summary: string;
  /** Documents the engine writes are filed like every brain or memory change: under the company. */
  entity?: { type: string; id: string };
}

/**
 * Stores a changed task, raises the tasks' version and files its events. Call inside the change's
 * transaction.
 */
export function saveTask(workspace: Workspace, before: Task, changes: Partial<Task>, events: TaskEvent[] = []): Task {
  const updated: Task = { ...before, ...changes, updated_at: nowIso() };
  workspace.store.update('tasks', updated);
  workspace.store.bump('tasks');
  for (const event of events) {
    const entity = event.entity ?? { type: 'task', id: before.id };
    recordEvent(workspace, event.type, entity.type, entity.id, event.summary);
  }
  return updated;
}

export function movedEvent(type: string, taskId: string, status: string): TaskEvent {
  return { type, summary: `Task ${taskId} moved to ${status}` };
}

/** "Created company <path>": a document the engine wrote, in the sentence form the feed translates. */
export function documentEvent(type: string, relative: string): TaskEvent {
  return { type, summary: `Created company ${relative}`, entity: { type: 'company', id: relative } };
}
