import { CEO_AGENT_ID, type Adapter, type Employee, type Schedule, type Task } from '../store/index.js';
import { log, logError } from '../server/log.js';
import { runTaskAction } from '../workspace/tasks/index.js';
import { runtimeConfig } from '../workspace/lookups.js';
import type { ActiveRun, Settle } from './active-run.js';
import { pauseIfBudgetSpent } from './budget.js';
import { ceoAdapter } from './ceo-queue.js';
import { ceoSpecFailed } from './ceo-outcomes.js';
import { JOB_STATUS, settleCeoRun, startCeoRun } from './ceo-run.js';
import { systemClock } from './clock.js';
import type { EngineContext } from './context.js';
import { markEngineRunning } from './engine-registry.js';
import { WorktreeSweeper } from './repository/sweep.js';
import { runsSandboxed } from './sandbox.js';
import { killOrphanGroup } from './orphans.js';
import { spawnProcess, type ProcessOutcome } from './process-runner.js';
import { failAttempt, settleTaskRun, startTaskRun } from './run-attempt.js';
import { jobRecords, runRecords, type JobRecord } from './run-records.js';
import { SCHEDULE_SPEC, scheduleAsIdea, scheduleSpecFailed, settleScheduleSpec } from './schedules/ceo-spec.js';
import { byQueueOrder, tasksWithStatus } from './task-queries.js';
import { blockBeforeRun } from './transitions.js';

export type EngineOptions = Pick<EngineContext, 'workspace' | 'documents'> &
  Partial<EngineContext> & {
    /** Told after each run has been settled (its report, memory entry and status written). */
    onRunEnded?: () => void;
  };

/** Why an employee cannot take work now: null when it can. */
function unusable(ctx: EngineContext, employee: Employee | undefined, task: Task): string | null {
  if (!employee) return `Its assignee ${task.assignee_employee_id} no longer exists; assign the work to someone else.`;
  if (employee.status !== 'active') {
    return `Its assignee ${employee.name} (${employee.id}) is ${employee.status}; resume the employee under Employees, or assign the work to someone else.`;
  }
  if (!employee.adapter_id) {
    return `${employee.id} has no adapter to run work through; give the employee an adapter under Employees.`;
  }
  const adapter = ctx.workspace.store.get<Adapter>('adapters', employee.adapter_id);
  if (!adapter || adapter.status !== 'active') {
    const state = adapter ? adapter.status : 'not registered';
    return `${employee.id}'s adapter ${employee.adapter_id} is ${state}; enable it under Settings, Adapters.`;
  }
  return null;
}

/**
 * What the service does on its own: takes assigned tasks, longest-waiting first within the
 * runtime's and each employee's limits, and runs them through their assignees' adapters; asks the
 * CEO agent for specs; watches running work through heartbeats. It wakes at once when the API
 * changes something and when a run ends, and otherwise ticks once per heartbeat interval. Nothing
 * it does blocks the HTTP server for longer than a store transaction or a small file write.
 */
export class Engine {
  private readonly ctx: EngineContext;
  private readonly active = new Map<string, ActiveRun>();
  private running = false;
  private timer: NodeJS.Timeout | undefined;
  private wakePending = false;
  private readonly onRunEnded: (() => void) | undefined;
  /** Settlements under way, so that a stop can wait for them before the store closes. */
  private readonly settlements = new Set<Promise<void>>();
  /** Removes the worktrees of tasks that reached a final state, whoever moved them there. */
  private readonly worktrees: WorktreeSweeper;

  constructor({ onRunEnded, ...options }: EngineOptions) {
    this.ctx = { clock: systemClock, runner: spawnProcess, secrets: [], sandboxed: runsSandboxed, ...options };
    this.onRunEnded = onRunEnded;
    this.worktrees = new WorktreeSweeper(this.ctx.workspace.store);
  }

  /** Starts the loop: first settles what a previous life of the service left running. */
  start(): void {
    if (this.running) return;
    this.running = true;
    markEngineRunning(this.ctx.workspace.store, true);
    this.recover('the service stopped while the run was in progress');
    this.tick();
  }

  /** Stops the loop and ends every process it started; their tasks are settled at the next start. */
  stop(): void {
    if (!this.running) return;
    this.running = false;
    markEngineRunning(this.ctx.workspace.store, false);
    clearTimeout(this.timer);
    for (const run of this.active.values()) if (!run.settling) run.process.stop();
    this.active.clear();
  }

  /** Resolves once every run that had ended before the stop has been written down. */
  async settled(): Promise<void> {
    await Promise.all(this.settlements);
    await this.worktrees.idle();
  }

  /** Asks for a tick as soon as the current work is done (many wakes make one tick). */
  wake(): void {
    if (!this.running || this.wakePending) return;
    this.wakePending = true;
    setImmediate(() => {
      this.wakePending = false;
      this.tick();
    });
  }

  isRunning(): boolean {
    return this.running;
  }

  activeRuns(): number {
    return this.active.size;
  }

  private tick(): void {
    if (!this.running) return;
    clearTimeout(this.timer);
    try {
      this.watchHeartbeats();
      this.stopRunsTakenBack();
      this.recover('the run has no live process');
      this.dispatchCeoJobs();
      this.dispatchTasks();
      this.worktrees.sweep();
    } catch (error) {
      logError('engine tick failed', error);
    }
    if (!this.running) return;
    const interval = this.heartbeatMs();
    this.timer = setTimeout(() => this.tick(), interval);
    this.timer.unref();
  }

  private heartbeatMs(): number {
    try {
      return runtimeConfig(this.ctx.workspace).heartbeat_interval_seconds * 1000;
    } catch {
      return 30_000;
    }
  }

  /** Beats for every live run; a run whose last beat is too old is ended and counts as failed. */
  private watchHeartbeats(): void {
    const { store } = this.ctx.workspace;
    const now = this.ctx.clock.now();
    const staleMs = runtimeConfig(this.ctx.workspace).stale_heartbeat_seconds * 1000;
    // One commit (one flush) for every beat of the tick.
    store.transaction(() => {
      for (const run of this.active.values()) {
        if (run.settling) continue;
        const record = runRecords.get(store, run.taskId);
        if (record && now - record.heartbeat_at > staleMs && !run.stopReason) {
          run.stopReason = `its heartbeat is older than ${staleMs / 1000} s`;
          run.process.stop();
        } else {
          runRecords.heartbeat(store, run.taskId, now);
        }
      }
    });
  }

  /** A run whose task the person stopped (it left `running`) is ended, its process group with it. */
  private stopRunsTakenBack(): void {
    const { store } = this.ctx.workspace;
    for (const run of this.active.values()) {
      if (run.purpose !== 'run' || run.settling || run.stoppedByPerson) continue;
      const task = store.get<Task>('tasks', run.taskId);
      if (task?.status === 'running' || task?.status === 'assigned') continue;
      run.stoppedByPerson = true;
      run.stopReason = task?.blocked_reason ?? 'the task was stopped';
      run.process.stop();
    }
  }

  /**
   * A task left `running` without a process of this engine (the service died during its run) is
   * retried or failed, never left running; a process of that earlier life still alive is ended.
   */
  private recover(reason: string): void {
    const { store } = this.ctx.workspace;
    for (const record of runRecords.all(store)) {
      if (this.active.has(record.task_id)) continue;
      killOrphanGroup(record.pid, record.pid_start);
      // A task run's record goes when its task is settled below; a CEO request starts again.
      const task = store.get<Task>('tasks', record.task_id);
      if (record.purpose !== 'run' || task?.status !== 'running') runRecords.end(store, record.task_id);
    }
    for (const task of tasksWithStatus(store, 'running')) {
      if (this.active.has(task.id)) continue;
      log(`task ${task.id}: ${reason}`);
      failAttempt(this.ctx, task.id, reason);
    }
  }

  private launch(run: () => ActiveRun, settle: Settle, taskId: string) {
    let started: ActiveRun;
    try {
      started = run();
    } catch (error) {
      logError(`could not start work on ${taskId}`, error);
      return;
    }
    this.active.set(taskId, started);
    started.process.done.then(
      (outcome) => {
        if (!this.running || this.active.get(taskId) !== started) return;
        // It stays among the active runs while it is written down, so that no tick meanwhile
        // takes its task, still running in the store, for one left by a dead process.
        started.settling = true;
        const settlement = this.settle(started, outcome, settle).finally(() => this.settlements.delete(settlement));
        this.settlements.add(settlement);
      },
      (error: unknown) => logError(`run of ${taskId} failed`, error),
    );
  }

  private async settle(run: ActiveRun, outcome: ProcessOutcome, settle: Settle): Promise<void> {
    try {
      await settle(run, outcome);
    } catch (error) {
      logError(`could not settle the run of ${run.taskId}`, error);
    }
    if (this.active.get(run.taskId) === run) this.active.delete(run.taskId);
    this.wake();
    this.onRunEnded?.();
  }

  /** Whether work may start now: the runtime is not paused, and today's budget is not spent. */
  private mayStartWork(): boolean {
    const { workspace } = this.ctx;
    if (runtimeConfig(workspace).paused) return false;
    return !pauseIfBudgetSpent(workspace, this.ctx.clock.now());
  }

  private dispatchCeoJobs(): void {
    const { workspace } = this.ctx;
    const jobs = jobRecords.all(workspace.store);
    if (jobs.length === 0 || !this.mayStartWork()) return;
    const ceo = workspace.store.get<Employee>('employees', CEO_AGENT_ID);
    let free = Math.max(1, ceo?.max_concurrent_tasks ?? 1) - this.countActive((run) => run.purpose !== 'run');
    for (const job of jobs) {
      if (free <= 0) return;
      if (this.active.has(job.task_id)) continue;
      if (this.startCeoJob(job)) free -= 1;
    }
  }

  /** Starts one CEO request; a request that no longer applies is dropped. */
  private startCeoJob(job: JobRecord): boolean {
    const purpose = job.purpose;
    if (purpose === SCHEDULE_SPEC) return this.startScheduleSpecJob(job);
    const { workspace } = this.ctx;
    const task = workspace.store.get<Task>('tasks', job.task_id);
    const adapter = ceoAdapter(workspace.store);
    if (!task || task.status !== JOB_STATUS[purpose] || !adapter) {
      workspace.store.transaction(() => jobRecords.remove(workspace.store, job.task_id, job.purpose));
      // The CEO lost its adapter meanwhile: the built-in writer still turns the idea into a spec.
      if (task && task.status === 'idea' && job.purpose === 'spec') {
        try {
          runTaskAction(workspace, task.id, 'spec', {});
        } catch (error) {
          logError(`built-in spec for ${task.id} failed`, error);
          ceoSpecFailed(workspace, task.id, (error as Error).message);
        }
      }
      return false;
    }
    this.launch(
      () => startCeoRun(this.ctx, task, purpose, adapter),
      (run, outcome) => settleCeoRun(this.ctx, run, outcome),
      task.id,
    );
    return true;
  }

  /** Starts the CEO's request for a schedule's run template, asked like an idea's spec. */
  private startScheduleSpecJob(job: JobRecord): boolean {
    const { workspace } = this.ctx;
    const schedule = workspace.store.get<Schedule>('schedules', job.task_id);
    const adapter = ceoAdapter(workspace.store);
    if (!schedule || schedule.status !== 'specifying' || !adapter) {
      if (schedule?.status === 'specifying') {
        scheduleSpecFailed(
          workspace,
          schedule.id,
          'the CEO agent has no usable adapter any more; generate the spec again',
        );
      } else {
        workspace.store.transaction(() => jobRecords.remove(workspace.store, job.task_id, job.purpose));
      }
      return false;
    }
    this.launch(
      () => ({
        ...startCeoRun(this.ctx, scheduleAsIdea(workspace, schedule), 'spec', adapter),
        purpose: SCHEDULE_SPEC,
      }),
      (run, outcome) => settleScheduleSpec(workspace, run, outcome, this.ctx.clock.now()),
      schedule.id,
    );
    return true;
  }

  private countActive(predicate: (run: ActiveRun) => boolean): number {
    let count = 0;
    for (const run of this.active.values()) if (predicate(run)) count += 1;
    return count;
  }

  private dispatchTasks(): void {
    const { workspace } = this.ctx;
    const config = runtimeConfig(workspace);
    let free = config.max_parallel_tasks - this.countActive((run) => run.purpose === 'run');
    if (free <= 0) return;
    const queue = tasksWithStatus(workspace.store, 'assigned').sort(byQueueOrder);
    if (queue.length === 0 || !this.mayStartWork()) return;
    for (const task of queue) {
      if (free <= 0) return;
      if (this.active.has(task.id)) continue;
      const employee = workspace.store.get<Employee>('employees', task.assignee_employee_id);
      const reason = unusable(this.ctx, employee, task);
      if (reason) {
        blockBeforeRun(workspace, task.id, reason);
        continue;
      }
      const busy = this.countActive((run) => run.purpose === 'run' && run.employeeId === employee!.id);
      if (busy >= Math.max(1, employee!.max_concurrent_tasks)) continue;
      const adapter = workspace.store.get<Adapter>('adapters', employee!.adapter_id)!;
      this.launch(
        () => startTaskRun(this.ctx, task, employee!, adapter),
        (run, outcome) => settleTaskRun(this.ctx, run, outcome),
        task.id,
      );
      free -= 1;
    }
  }
}
