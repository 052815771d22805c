import { refused } from '../errors.js';
import type { Task } from '../store/index.js';
import type { Workspace } from '../workspace/context.js';
import { addCost } from './budget.js';
import { runRecords, type ProcessIdentity } from './run-records.js';
import { contextPackEvent, movedEvent, saveTask } from './task-changes.js';
import { queuedAt } from './task-queries.js';

/** The task as it is now, when it is still in the status the engine left it in. */
function current(workspace: Workspace, taskId: string, status: Task['status']): Task | undefined {
  const task = workspace.store.get<Task>('tasks', taskId);
  return task?.status === status ? task : undefined;
}

/** An assigned task's next attempt has started: it is running, with its process and context pack on record. */
export function beginAttempt(
  workspace: Workspace,
  taskId: string,
  _packPath: string,
  process: ProcessIdentity,
  now: number,
): Task {
  return workspace.store.transaction(() => {
    const task = current(workspace, taskId, 'assigned');
    if (!task) throw refused(`Task ${taskId} is no longer assigned.`);
    const attempt = task.attempt_count + 1;
    runRecords.start(workspace.store, taskId, 'run', attempt, process, now);
    return saveTask(workspace, task, { status: 'running', attempt_count: attempt, queued_at: queuedAt(task) }, [
      contextPackEvent(taskId),
      { type: 'task.run_started', summary: `Task ${taskId} started` },
    ]);
  });
}

export interface Settlement {
  cost: number;
  now: number;
}

function settle(
  workspace: Workspace,
  taskId: string,
  settlement: Settlement,
  change: (task: Task) => Task,
): Task | undefined {
  return workspace.store.transaction(() => {
    runRecords.end(workspace.store, taskId);
    addCost(workspace, settlement.cost, settlement.now);
    const task = current(workspace, taskId, 'running');
    if (!task) return undefined;
    // The task keeps what its runs cost, so the periodic reports can say what each period spent.
    const cost =
      settlement.cost > 0 ? Math.round(((Number(task.cost_usd) || 0) + settlement.cost) * 1e6) / 1e6 : undefined;
    return change(cost === undefined ? task : { ...task, cost_usd: cost });
  });
}

export function settleReported(
  workspace: Workspace,
  taskId: string,
  reportPath: string,
  _memoryPath: string,
  settlement: Settlement,
  /** Runs in the same commit, when the task is still running: claims the report's files. */
  claimFiles: () => void,
  /** Set when the report stands but its work did not reach the task's branch: the task waits, blocked. */
  blockedReason: string | null = null,
): Task | undefined {
  return settle(workspace, taskId, settlement, (task) => {
    claimFiles();
    if (blockedReason !== null) {
      return saveTask(
        workspace,
        task,
        { status: 'blocked', report_path: reportPath, blocked_reason: blockedReason, failure_reason: null },
        [movedEvent('task.blocked', taskId, 'blocked')],
      );
    }
    return saveTask(
      workspace,
      task,
      { status: 'reported', report_path: reportPath, blocked_reason: null, failure_reason: null },
      // The memory written for the run is announced once, with the outcome's other entries.
      [movedEvent('task.run_finished', taskId, 'reported')],
    );
  });
}

export function settleBlocked(
  workspace: Workspace,
  taskId: string,
  reason: string,
  settlement: Settlement,
  after?: (task: Task) => void,
): Task | undefined {
  return settle(workspace, taskId, settlement, (task) => {
    const blocked = saveTask(workspace, task, { status: 'blocked', blocked_reason: reason }, [
      movedEvent('task.blocked', taskId, 'blocked'),
    ]);
    after?.(blocked);
    return blocked;
  });
}

export function settleFailed(
  workspace: Workspace,
  taskId: string,
  reason: string,
  settlement: Settlement,
): Task | undefined {
  return settle(workspace, taskId, settlement, (task) =>
    saveTask(workspace, task, { status: 'failed', failure_reason: reason }, [
      movedEvent('task.failed', taskId, 'failed'),
    ]),
  );
}

/** A failed attempt with attempts left: the task waits in the queue again, keeping its place. */
export function settleRetry(
  workspace: Workspace,
  taskId: string,
  reason: string,
  settlement: Settlement,
): Task | undefined {
  return settle(workspace, taskId, settlement, (task) =>
    saveTask(workspace, task, { status: 'assigned', failure_reason: reason }, [
      movedEvent('adapter.retry', taskId, 'assigned'),
    ]),
  );
}

/** An assigned task that cannot run as it stands (no employee, no usable adapter) is blocked. */
export function blockBeforeRun(workspace: Workspace, taskId: string, reason: string): void {
  workspace.store.transaction(() => {
    const task = current(workspace, taskId, 'assigned');
    if (task)
      saveTask(workspace, task, { status: 'blocked', blocked_reason: reason }, [
        movedEvent('task.blocked', taskId, 'blocked'),
      ]);
  });
}
