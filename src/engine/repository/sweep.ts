/** Removes the worktrees of tasks that have reached a final state; their branches stay. */
import { logError } from '../../server/log.js';
import type { Store, Task, TaskStatus } from '../../store/index.js';
import { branchRecords } from './branch-records.js';
import { removeWorktree } from './worktree.js';

/** Statuses after which no run of the task can follow. */
export const FINAL_STATUSES: readonly TaskStatus[] = ['reported', 'failed', 'cancelled', 'archived'];

export class WorktreeSweeper {
  private sweeping: Promise<void> | null = null;
  private again = false;

  constructor(private readonly store: Store) {}

  /** Starts a sweep unless one is under way (which then runs once more). */
  sweep(): void {
    if (this.sweeping) {
      this.again = true;
      return;
    }
    this.sweeping = this.run().finally(() => {
      this.sweeping = null;
      if (this.again) {
        this.again = false;
        this.sweep();
      }
    });
  }

  /** Resolves once the sweep under way (if any) has finished. */
  async idle(): Promise<void> {
    while (this.sweeping) await this.sweeping;
  }

  /** A task gone, or in a final state: its worktree has no run to wait for. */
  private isFinal(taskId: string): boolean {
    const task = this.store.get<Task>('tasks', taskId);
    return !task || FINAL_STATUSES.includes(task.status);
  }

  private async run(): Promise<void> {
    let records;
    try {
      records = branchRecords.withWorktree(this.store);
    } catch (error) {
      logError('could not list the task worktrees', error);
      return;
    }
    for (const record of records) {
      if (!this.isFinal(record.task_id)) continue;
      try {
        // Asked again inside the repository's queue: "Run again" may have come meanwhile.
        await removeWorktree(this.store, record, () => this.isFinal(record.task_id));
      } catch (error) {
        logError(`could not remove the worktree of ${record.task_id}`, error);
      }
    }
  }
}
