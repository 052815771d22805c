import { log } from '../server/log.js';
import type { Adapter, Employee, Product, Task } from '../store/index.js';
import { nowIso } from '../workspace/context.js';
import { runtimeConfig } from '../workspace/lookups.js';
import type { ActiveRun } from './active-run.js';
import { prepareAttemptFiles, writeRequestFile } from './attempt-files.js';
import { ceoAdapter, queueCeoRequest } from './ceo-queue.js';
import type { EngineContext } from './context.js';
import { writeContextPack } from './documents/context-pack.js';
import { runPrompt } from './documents/prompt.js';
import { relatedMemory } from './documents/related-memory.js';
import { hqFile } from './documents/markdown.js';
import { reportDocument } from './documents/report.js';
import { taskMemoryDocument } from './documents/task-memory.js';
import { claimStagedFiles, dropStagedFiles, finishStagedFiles, stageFiles } from '../workspace/file-commit.js';
import { buildInvocation } from './invocation.js';
import { processStartTime } from './orphans.js';
import type { ProcessOutcome } from './process-runner.js';
import { REQUEST_KIND, type AdapterRequest, type AdapterResult } from './protocol.js';
import { isFailure, readAttempt } from './result-reader.js';
import {
  beginAttempt,
  settleBlocked,
  settleFailed,
  settleReported,
  settleRetry,
  type Settlement,
} from './transitions.js';

/** The time limit of a run: the task's, else the adapter's, else the runtime's default. */
export function timeoutSecondsOf(ctx: EngineContext, task: Task, adapter: Adapter): number {
  return task.timeout_seconds || adapter.timeout_seconds || runtimeConfig(ctx.workspace).default_task_timeout_seconds;
}

export function productOf(ctx: EngineContext, productId: string | null): Product | null {
  return productId ? (ctx.workspace.store.get<Product>('products', productId) ?? null) : null;
}

/** Starts the next attempt of an assigned task through its assignee's adapter. */
export function startTaskRun(ctx: EngineContext, task: Task, employee: Employee, adapter: Adapter): ActiveRun {
  const { workspace } = ctx;
  const attempt = task.attempt_count + 1;
  const paths = prepareAttemptFiles(workspace.hq, task.id, `attempt-${attempt}`);
  const product = productOf(ctx, task.product_id);
  const memory = relatedMemory(ctx.documents, task);
  const packPath = writeContextPack(workspace.hq, task, product, memory, attempt, nowIso());
  const request: AdapterRequest = {
    kind: REQUEST_KIND,
    purpose: 'run',
    task: { ...task, status: 'running', attempt_count: attempt },
    employee,
    product,
    prompt: runPrompt(task, product, employee.prompt ?? '', memory),
    context_pack_path: packPath,
    memory,
    workdir: paths.workdir,
    result_file: paths.resultFile,
    attempt,
  };
  writeRequestFile(paths.requestFile, request);
  const timeoutSeconds = timeoutSecondsOf(ctx, task, adapter);
  // Started first, then recorded with the task's move to running in one commit.
  const invocation = buildInvocation(adapter, request, paths, timeoutSeconds * 1000, ctx.secrets);
  const process = ctx.runner({ ...invocation, logFile: paths.logFile });
  try {
    const identity = { pid: process.pid, pidStart: processStartTime(process.pid) };
    beginAttempt(workspace, task.id, packPath, identity, ctx.clock.now());
  } catch (error) {
    process.stop();
    throw error;
  }
  return { taskId: task.id, purpose: 'run', employeeId: employee.id, adapter, paths, attempt, timeoutSeconds, process };
}

/**
 * Writes the report and its task memory entry, flushed under temporary names first; the move to
 * reported claims them in its own commit, so one flush of the store settles the run and its
 * documents together (a crash after it puts the files in place at the next start).
 */
async function reportRun(
  ctx: EngineContext,
  run: ActiveRun,
  task: Task,
  employee: Employee | undefined,
  result: AdapterResult,
  settlement: Settlement,
): Promise<void> {
  const { workspace } = ctx;
  const now = nowIso();
  const report = await reportDocument(workspace.hq, task, employee, result, run.paths.workdir, run.attempt, now);
  const memory = taskMemoryDocument(task, result, report.relative, now);
  const staged = await stageFiles(
    [report, memory].map((doc) => ({ target: hqFile(workspace.hq, doc.relative), content: doc.content })),
  );
  let settled: Task | undefined;
  try {
    const claim = () => claimStagedFiles(workspace, staged);
    settled = settleReported(workspace, run.taskId, report.relative, memory.relative, settlement, claim);
  } finally {
    if (!settled) await dropStagedFiles(staged);
  }
  if (!settled) return;
  await finishStagedFiles(workspace, staged);
  ctx.documents.memoryWritten([memory.relative]);
}

async function reportOutcome(ctx: EngineContext, run: ActiveRun, result: AdapterResult): Promise<void> {
  const { workspace } = ctx;
  const task = workspace.store.get<Task>('tasks', run.taskId);
  if (!task) return;
  const settlement = { cost: result.cost_usd, now: ctx.clock.now() };
  const employee = workspace.store.get<Employee>('employees', run.employeeId);
  switch (result.status) {
    case 'reported':
      return reportRun(ctx, run, task, employee, result, settlement);
    case 'blocked': {
      const reason = result.blocked_reason || result.summary || 'The adapter reported the task blocked.';
      settleBlocked(workspace, run.taskId, reason, settlement, (blocked) => {
        if (ceoAdapter(workspace.store)) queueCeoRequest(workspace.store, blocked, 'revise', ctx.clock.now());
      });
      return;
    }
    case 'failed':
      settleFailed(
        workspace,
        run.taskId,
        result.failure_reason || result.summary || 'The adapter reported the task failed.',
        settlement,
      );
  }
}

/** A failed attempt is retried while attempts remain; then the task fails, saying what happened. */
export function failAttempt(ctx: EngineContext, taskId: string, reason: string): void {
  const task = ctx.workspace.store.get<Task>('tasks', taskId);
  const settlement = { cost: 0, now: ctx.clock.now() };
  log(`task ${taskId}: attempt ${task?.attempt_count ?? '?'} failed: ${reason}`);
  if (task && task.attempt_count < task.max_attempts) {
    settleRetry(ctx.workspace, taskId, reason, settlement);
  } else if (task) {
    const attempts = `Failed after ${task.attempt_count} of ${task.max_attempts} attempts`;
    settleFailed(ctx.workspace, taskId, `${attempts}: ${reason}`, settlement);
  }
}

/** What an ended run means for its task. */
export async function settleTaskRun(ctx: EngineContext, run: ActiveRun, outcome: ProcessOutcome): Promise<void> {
  const result = run.stopReason
    ? { failure: run.stopReason }
    : await readAttempt(run.adapter, outcome, run.paths.resultFile, run.timeoutSeconds);
  if (isFailure(result)) failAttempt(ctx, run.taskId, result.failure);
  else await reportOutcome(ctx, run, result);
}
