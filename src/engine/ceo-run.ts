import { CEO_AGENT_ID, type Adapter, type Employee, type Task } from '../store/index.js';
import { identifyWhenStarted, identityOf, type ActiveRun } from './active-run.js';
import { addCost } from './budget.js';
import { prepareAttemptFiles, writeRequestFile } from './attempt-files.js';
import { applyCeoSpec, ceoSpecFailed, proposeRevision, revisionFailed } from './ceo-outcomes.js';
import type { EngineContext } from './context.js';
import { specPrompt } from './documents/prompt.js';
import { relatedMemory } from './documents/related-memory.js';
import { buildInvocation } from './invocation.js';
import { presetLineFormatter } from './preset-drivers.js';
import type { ProcessOutcome } from './process-runner.js';
import { REQUEST_KIND, type AdapterRequest } from './protocol.js';
import { isFailure, readAttempt } from './result-reader.js';
import { runInputs } from './run-inputs.js';
import { runRecords, type TaskJobPurpose } from './run-records.js';
import { productOf, timeoutSecondsOf } from './run-attempt.js';
import { checkSpecAnswer } from './spec-check.js';
import { readableProductFolder } from './repository/locate.js';

/** The status a task must still have for a CEO request about it to make sense. */
export const JOB_STATUS: Record<TaskJobPurpose, Task['status']> = { spec: 'idea', revise: 'blocked' };

/** Asks the CEO agent's adapter for a spec (purpose `spec`) or a revised one (purpose `revise`). */
export function startCeoRun(ctx: EngineContext, task: Task, purpose: TaskJobPurpose, adapter: Adapter): ActiveRun {
  const { workspace } = ctx;
  const ceo = workspace.store.get<Employee>('employees', CEO_AGENT_ID)!;
  const paths = prepareAttemptFiles(workspace.hq, task.id, purpose);
  const product = productOf(ctx, task.product_id);
  // The CEO plans against the product as it is: its folder, to read only.
  const productFolder = readableProductFolder(product?.asset_uri);
  const memory = relatedMemory(ctx.documents, task);
  const employees = workspace.store
    .list<Employee>('employees')
    .filter((employee) => employee.status === 'active')
    .map((employee) => ({ id: employee.id, role: employee.role }));
  const request: AdapterRequest = {
    kind: REQUEST_KIND,
    purpose,
    task,
    employee: ceo,
    product,
    prompt: specPrompt(
      task,
      product,
      employees,
      memory,
      purpose === 'revise' ? (task.blocked_reason ?? '') : undefined,
      productFolder,
    ),
    context_pack_path: '',
    memory,
    workdir: paths.workdir,
    repository: null,
    inputs: runInputs(workspace.hq, task),
    result_file: paths.resultFile,
    attempt: 1,
  };
  writeRequestFile(paths.requestFile, request);
  const timeoutSeconds = timeoutSecondsOf(ctx, task, adapter);
  const invocation = buildInvocation(adapter, request, paths, timeoutSeconds * 1000, ctx.secrets, {
    sandboxed: ctx.sandboxed?.() ?? false,
  });
  const formatOutputLine = presetLineFormatter(adapter.preset_id);
  const process = ctx.runner({
    ...invocation,
    logFile: paths.logFile,
    formatOutputLine,
    readOnlyPaths: productFolder ? [productFolder] : [],
  });
  const identity = identityOf(process);
  runRecords.start(workspace.store, task.id, purpose, 1, identity, ctx.clock.now());
  identifyWhenStarted(workspace.store, task.id, 1, process);
  return { taskId: task.id, purpose, employeeId: CEO_AGENT_ID, adapter, paths, attempt: 1, timeoutSeconds, process };
}

/** The CEO's answer becomes the idea's spec or a proposed revision; anything unusable is a failure. */
export async function settleCeoRun(ctx: EngineContext, run: ActiveRun, outcome: ProcessOutcome): Promise<void> {
  const { workspace } = ctx;
  const purpose = run.purpose as TaskJobPurpose;
  const failed = purpose === 'spec' ? ceoSpecFailed : revisionFailed;
  const task = workspace.store.get<Task>('tasks', run.taskId);
  const result = run.stopReason
    ? { failure: run.stopReason }
    : await readAttempt(run.adapter, outcome, run.paths.resultFile, run.timeoutSeconds);
  if (!isFailure(result) && result.cost_usd > 0) {
    workspace.store.transaction(() => addCost(workspace, result.cost_usd, ctx.clock.now()));
  }
  if (!task) return failed(workspace, run.taskId, 'the task is gone');
  if (isFailure(result)) return failed(workspace, run.taskId, result.failure);
  if (result.status !== 'reported') {
    return failed(
      workspace,
      run.taskId,
      `the CEO agent answered ${result.status}: ${result.failure_reason || result.blocked_reason || result.summary}`,
    );
  }
  if (!result.spec) return failed(workspace, run.taskId, 'the answer carries no spec object');
  const fields = checkSpecAnswer(workspace, task, result.spec);
  if (typeof fields === 'string') return failed(workspace, run.taskId, fields);
  if (purpose === 'spec') applyCeoSpec(workspace, run.taskId, fields);
  else proposeRevision(workspace, run.taskId, fields);
}
