import fs from 'node:fs';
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
import { dropVerdict, keepVerdict } from './cut-short.js';
import { changedPaths, freshPatchFile, writePatch } from './repository/changes.js';
import { keptWorkProblem, type KeptWork } from './repository/keep-work.js';
import { keepWork, type RepositoryRef } from './repository/worktree.js';
import { joinRules, workplaceRules } from './run-sandbox.js';
import { changesRequestedMarkdown } from './documents/changes-requested.js';
import { refreshBranchSummary } from '../workspace/tasks/changes.js';
import { runInputs } from './run-inputs.js';
import { runRecords } from './run-records.js';
import { rememberAttempt, storySections } from './run-story.js';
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
        const story = await storySections(ctx, current, workplace);
        const review = await changesRequestedMarkdown(workspace.store, current);
        if (stopped()) return null;
        return launchAttempt(ctx, run, current, employee, product, workplace, story, review);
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
  story: readonly string[],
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
      ...story,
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
  const sandbox = joinRules(invocation.sandbox, workplaceRules(workplace));
  // Started first, then recorded with the task's move to running in one commit.
  const process = ctx.runner({
    ...invocation,
    sandbox,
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
    withoutFilesOfMissingFolder(result, run.paths.workdir),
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
    const blocked = changes?.problem ?? null;
    settled = settleReported(workspace, run.taskId, report.relative, memory.relative, settlement, claim, blocked);
  } finally {
    if (!settled) await dropStagedFiles(staged);
  }
  if (!settled) return;
  await finishStagedFiles(workspace, staged);
  ctx.documents.memoryWritten([memory.relative]);
}

/** A work folder the agent deleted holds no files; its result and cost still stand. */
function withoutFilesOfMissingFolder(result: AdapterResult, workdir: string): AdapterResult {
  return fs.existsSync(workdir) ? result : { ...result, files: [] };
}

/** A reason, with what became of the run's work when it did not reach the task's branch. */
function withProblem(reason: string, changes: RunChanges | null): string {
  return changes?.problem ? `${reason} ${changes.problem}` : reason;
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
      const verdict = result.blocked_reason || result.summary || 'The adapter reported the task blocked.';
      const reason = withProblem(verdict, changes);
      settleBlocked(workspace, run.taskId, reason, settlement, (blocked) => {
        if (ceoAdapter(workspace.store)) queueCeoRequest(workspace.store, blocked, 'revise', ctx.clock.now());
      });
      return;
    }
    case 'failed':
      settleFailed(
        workspace,
        run.taskId,
        withProblem(result.failure_reason || result.summary || 'The adapter reported the task failed.', changes),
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
  const result =
    run.verdict ??
    (run.stopReason
      ? { failure: run.stopReason }
      : await readAttempt(run.adapter, outcome, run.paths.resultFile, run.timeoutSeconds));
  // Kept while git works, so that a stop of the service meanwhile loses neither work nor verdict.
  if (run.repository) keepVerdict(run, result);
  try {
    const changes = run.repository ? await keepChanges(run, result, run.repository) : null;
    if (run.repository) await refreshBranchSummary(ctx.workspace, run.taskId).catch(() => undefined);
    rememberAttempt(ctx, run, result);
    if (run.stoppedByPerson) return endStoppedRun(ctx, run);
    if (isFailure(result)) failAttempt(ctx, run.taskId, withProblem(result.failure, changes));
    else await reportOutcome(ctx, run, result, changes);
  } finally {
    // Settled, or failed for good: the task is then left to the recovery of runs without a process.
    dropVerdict(run);
  }
}

/** The task was blocked by the stop itself; what is left is the run's record. */
function endStoppedRun(ctx: EngineContext, run: ActiveRun): void {
  log(`task ${run.taskId}: attempt ${run.attempt} ${run.stopReason ?? 'stopped'}`);
  ctx.workspace.store.transaction(() => runRecords.end(ctx.workspace.store, run.taskId));
}

/**
 * Keeps the attempt's work, whatever the verdict: committed on the task's branch, or under a
 * rescue ref when the agent moved its worktree off the branch. For a report, also reads what the
 * branch changed and writes its patch. What git could not do is said in `problem`, never dropped.
 */
async function keepChanges(run: ActiveRun, result: AttemptResult, repository: RepositoryRef): Promise<RunChanges> {
  // git would follow a work folder swapped for a link, and commit wherever it leads.
  const linked = fs.lstatSync(run.paths.workdir, { throwIfNoEntry: false })?.isSymbolicLink() ?? false;
  const kept: KeptWork = linked
    ? { kind: 'lost', reason: 'The work folder has become a symbolic link, so nothing was committed.' }
    : await keepWorkIn(run, result, repository);
  if (kept.kind !== 'committed')
    logError(`task ${run.taskId}: attempt ${run.attempt}`, keptWorkProblem(kept, repository.branch));
  const changes: RunChanges = {
    repository,
    paths: [],
    patchFile: null,
    problem: keptWorkProblem(kept, repository.branch),
    leftOut: leftOutOf(kept),
  };
  if (isFailure(result) || result.status !== 'reported') return changes;
  try {
    const patchFile = await freshPatchFile(path.join(run.paths.hq, 'work', run.taskId));
    await writePatch(repository, patchFile);
    return { ...changes, paths: await changedPaths(repository), patchFile };
  } catch (error) {
    logError(`task ${run.taskId}: could not read the changes of attempt ${run.attempt}`, error);
    return changes;
  }
}

function keepWorkIn(run: ActiveRun, result: AttemptResult, repository: RepositoryRef): Promise<KeptWork> {
  return keepWork({
    top: repository.path,
    folder: run.paths.workdir,
    branch: repository.branch,
    taskId: run.taskId,
    label: String(run.attempt),
    message: commitMessage(run, result),
  });
}

function leftOutOf(kept: KeptWork): string[] {
  return kept.kind === 'lost' ? [] : kept.leftOut;
}

function commitMessage(run: ActiveRun, result: AttemptResult): string {
  const what = run.stoppedByPerson
    ? (run.stopReason ?? 'stopped')
    : isFailure(result)
      ? `failed: ${result.failure}`
      : result.status === 'reported'
        ? result.summary || 'reported'
        : `${result.status}: ${result.blocked_reason || result.failure_reason || result.summary}`;
  const line = what.split(/\r?\n/)[0].trim();
  const subject = `${run.taskId}, attempt ${run.attempt}: ${line.length > 120 ? `${line.slice(0, 119)}…` : line}`;
  return `${subject}\n\nMade by Nimbrel for task ${run.taskId}.\n`;
}
