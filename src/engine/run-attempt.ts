import path from 'node:path';
import { log, logError } from '../server/log.js';
import type { Adapter, Employee, Product, Task } from '../store/index.js';
import { nowIso } from '../workspace/context.js';
import { runtimeConfig } from '../workspace/lookups.js';
import { identifyWhenStarted, identityOf, type ActiveRun } from './active-run.js';
import { prepareAttemptFiles, writeRequestFile } from './attempt-files.js';
import { ceoAdapter, queueCeoRequest } from './ceo-queue.js';
import type { EngineContext } from './context.js';
import { writeContextPack } from './documents/context-pack.js';
import { runPrompt } from './documents/prompt.js';
import { relatedMemory } from './documents/related-memory.js';
import { hqFile } from './documents/markdown.js';
import { reportDocument, type RunChanges } from './documents/report.js';
import { inputsMarkdown, workplaceMarkdown } from './documents/workplace-prompt.js';
import { deferredProcess } from './deferred-process.js';
import { changesRequestedMarkdown } from './documents/changes-requested.js';
import { refreshBranchSummary } from '../workspace/tasks/changes.js';
import { changedPaths, writePatch } from './repository/changes.js';
import { commitWork, type RepositoryRef } from './repository/worktree.js';
import { runInputs } from './run-inputs.js';
import { prepareWorkplace, type Workplace } from './workplace.js';
import { setUpNewWorktree } from './worktree-setup.js';
import { taskMemoryDocument } from './documents/task-memory.js';
import { claimStagedFiles, dropStagedFiles, finishStagedFiles, stageFiles } from '../workspace/file-commit.js';
import { buildInvocation } from './invocation.js';
import { presetLineFormatter } from './preset-drivers.js';
import type { ProcessOutcome, RunningProcess } from './process-runner.js';
import { REQUEST_KIND, type AdapterRequest, type AdapterResult } from './protocol.js';
import { isFailure, readAttempt, type AttemptResult } from './result-reader.js';
import {
  beginAttempt,
  blockBeforeRun,
  settleBlocked,
  settleFailed,
  settleReported,
  settleRetry,
  type Settlement,
} from './transitions.js';

/** The time limit of a run: the task's own, else the adapter's, else the runtime's default. */
export function timeoutSecondsOf(ctx: EngineContext, task: Task, adapter: Adapter): number {
  return task.timeout_seconds || adapter.timeout_seconds || runtimeConfig(ctx.workspace).default_task_timeout_seconds;
}

export function productOf(ctx: EngineContext, productId: string | null): Product | null {
  return productId ? (ctx.workspace.store.get<Product>('products', productId) ?? null) : null;
}

/**
 * Starts the next attempt of an assigned task through its assignee's adapter. The attempt first
 * finds its workplace (a worktree of the product's repository, or a fresh folder); a product that
 * cannot be worked on blocks the task instead.
 */
export function startTaskRun(ctx: EngineContext, task: Task, employee: Employee, adapter: Adapter): ActiveRun {
  const { workspace } = ctx;
  const attempt = task.attempt_count + 1;
  const paths = prepareAttemptFiles(workspace.hq, task.id, `attempt-${attempt}`);
  const product = productOf(ctx, task.product_id);
  const timeoutSeconds = timeoutSecondsOf(ctx, task, adapter);
  const run: ActiveRun = {
    taskId: task.id,
    purpose: 'run',
    employeeId: employee.id,
    adapter,
    paths,
    attempt,
    timeoutSeconds,
    process: deferredProcess(async (stopped) => {
      try {
        const workplace = await prepareWorkplace(
          workspace.store,
          workspace.hq,
          task.id,
          product?.asset_uri,
          paths.workdir,
        );
        if ('blocked' in workplace) {
          run.blockedReason = workplace.blocked;
          return null;
        }
        if (stopped()) return null;
        // The task as it is now: it may have been edited, or taken back, while git worked.
        const current = workspace.store.get<Task>('tasks', task.id);
        if (current?.status !== 'assigned') {
          run.withdrawn = true;
          return null;
        }
        const setup = await setUpNewWorktree(ctx, task.id, product, workplace, paths.logFile);
        if (setup) {
          run.blockedReason = setup;
          return null;
        }
        run.paths = { ...paths, workdir: workplace.workdir };
        run.repository = workplace.repository;
        const review = await changesRequestedMarkdown(workspace.store, current);
        return launchAttempt(ctx, run, current, employee, product, workplace, review);
      } catch (error) {
        run.blockedReason = `The run could not be started: ${(error as Error).message}`;
        return null;
      }
    }),
  };
  return run;
}

/** Writes the request, starts the program and records the task's move to running. */
function launchAttempt(
  ctx: EngineContext,
  run: ActiveRun,
  task: Task,
  employee: Employee,
  product: Product | null,
  workplace: Workplace,
  review = '',
): RunningProcess {
  const { workspace } = ctx;
  const memory = relatedMemory(ctx.documents, task);
  const packPath = writeContextPack(workspace.hq, task, product, memory, run.attempt, nowIso());
  const inputs = runInputs(workspace.hq, task);
  const request: AdapterRequest = {
    kind: REQUEST_KIND,
    purpose: 'run',
    task: { ...task, status: 'running', attempt_count: run.attempt },
    employee,
    product,
    prompt: runPrompt(task, product, employee.prompt ?? '', memory, [
      workplaceMarkdown(workplace),
      inputsMarkdown(inputs),
      review,
    ]),
    context_pack_path: packPath,
    memory,
    workdir: workplace.workdir,
    repository: workplace.repository,
    inputs,
    result_file: run.paths.resultFile,
    attempt: run.attempt,
  };
  writeRequestFile(run.paths.requestFile, request);
  const invocation = buildInvocation(run.adapter, request, run.paths, run.timeoutSeconds * 1000, ctx.secrets, {
    sandboxed: ctx.sandboxed?.() ?? false,
  });
  // Started first, then recorded with the task's move to running in one commit.
  const process = ctx.runner({
    ...invocation,
    logFile: run.paths.logFile,
    formatOutputLine: presetLineFormatter(run.adapter.preset_id),
  });
  try {
    const identity = identityOf(process);
    beginAttempt(workspace, task.id, packPath, identity, ctx.clock.now());
    identifyWhenStarted(workspace.store, task.id, run.attempt, process);
  } catch (error) {
    process.stop();
    throw error;
  }
  return process;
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
  changes: RunChanges | null,
): Promise<void> {
  const { workspace } = ctx;
  const now = nowIso();
  const report = await reportDocument(
    workspace.hq,
    task,
    employee,
    result,
    run.paths.workdir,
    run.attempt,
    now,
    changes,
  );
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

async function reportOutcome(
  ctx: EngineContext,
  run: ActiveRun,
  result: AdapterResult,
  changes: RunChanges | null,
): Promise<void> {
  const { workspace } = ctx;
  const task = workspace.store.get<Task>('tasks', run.taskId);
  if (!task) return;
  const settlement = { cost: result.cost_usd, now: ctx.clock.now() };
  const employee = workspace.store.get<Employee>('employees', run.employeeId);
  switch (result.status) {
    case 'reported':
      return reportRun(ctx, run, task, employee, result, settlement, changes);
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

/** What an ended run means for its task; in a repository, what it changed is committed first. */
export async function settleTaskRun(ctx: EngineContext, run: ActiveRun, outcome: ProcessOutcome): Promise<void> {
  if (run.withdrawn) return;
  if (run.blockedReason !== undefined) return blockBeforeRun(ctx.workspace, run.taskId, run.blockedReason);
  const result = run.stopReason
    ? { failure: run.stopReason }
    : await readAttempt(run.adapter, outcome, run.paths.resultFile, run.timeoutSeconds);
  const changes = run.repository ? await keepChanges(run, result, run.repository) : null;
  if (run.repository) await refreshBranchSummary(ctx.workspace, run.taskId).catch(() => undefined);
  if (isFailure(result)) failAttempt(ctx, run.taskId, result.failure);
  else await reportOutcome(ctx, run, result, changes);
}

/**
 * Commits the attempt's work on the task's branch, whatever the verdict; for a report, also reads
 * what the branch changed and writes its patch. A git failure here is logged and loses no verdict.
 */
async function keepChanges(
  run: ActiveRun,
  result: AttemptResult,
  repository: RepositoryRef,
): Promise<RunChanges | null> {
  try {
    await commitWork(run.paths.workdir, repository.path, commitMessage(run, result));
    if (isFailure(result) || result.status !== 'reported') return null;
    const patchFile = path.join(path.dirname(run.paths.resultFile), 'changes.patch');
    await writePatch(repository, patchFile);
    return { repository, paths: await changedPaths(repository), patchFile };
  } catch (error) {
    logError(`task ${run.taskId}: could not keep the changes of attempt ${run.attempt}`, error);
    return null;
  }
}

function commitMessage(run: ActiveRun, result: AttemptResult): string {
  const what = isFailure(result)
    ? `failed: ${result.failure}`
    : result.status === 'reported'
      ? result.summary || 'reported'
      : `${result.status}: ${result.blocked_reason || result.failure_reason || result.summary}`;
  const line = what.split(/\r?\n/)[0].trim();
  const subject = `${run.taskId}, attempt ${run.attempt}: ${line.length > 120 ? `${line.slice(0, 119)}…` : line}`;
  return `${subject}\n\nMade by Nimbrel for task ${run.taskId}.\n`;
}
