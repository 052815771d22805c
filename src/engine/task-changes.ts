import type { NewEvent, Task } from '../store/index.js';
import { event, nowIso, type Workspace } from '../workspace/context.js';

export interface TaskEvent {
  type: string;
  summary: string;
  /** Documents the engine writes are filed like every brain or memory change: under the company. */
  entity?: { type: string; id: string };
}

function toEvent(taskId: string, { type, summary, entity }: TaskEvent): NewEvent {
  return event(type, entity?.type ?? 'task', entity?.id ?? taskId, summary);
}

/**
 * Stores a changed task through the change path, filed under the last of `events`; the ones before
 * it (documents written on the way) are filed first, in order.
 */
export function saveTask(workspace: Workspace, before: Task, changes: Partial<Task>, events: TaskEvent[]): Task {
  const updated: Task = { ...before, ...changes, updated_at: nowIso() };
  return workspace.store.transaction(() => {
    for (const earlier of events.slice(0, -1)) workspace.store.appendEvent(toEvent(before.id, earlier));
    const last = events[events.length - 1];
    workspace.store.change('tasks', updated, last ? toEvent(before.id, last) : null);
    return updated;
  });
}

export function movedEvent(type: string, taskId: string, status: string): TaskEvent {
  return { type, summary: `Task ${taskId} moved to ${status}` };
}

/**
 * The context pack of an attempt: one of the few internal events a run files, worded as a sentence
 * the feed translates; the pack's path is in the task's brain context, not in the feed.
 */
export function contextPackEvent(taskId: string): TaskEvent {
  return { type: 'brain.context_pack.created', summary: `Context pack written for ${taskId}` };
}
