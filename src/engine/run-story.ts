/** The story sections of a run's prompt, gathered from the store and the task's branch. */
import type { Task } from '../store/index.js';
import { attemptHistory, recordAttempt } from './attempt-history.js';
import type { ActiveRun } from './active-run.js';
import type { EngineContext } from './context.js';
import { answerMarkdown, earlierAttemptsMarkdown, ideaMarkdown, latestAnswer } from './documents/story-prompt.js';
import { branchCommits } from './repository/branch-log.js';
import { isFailure, type AttemptResult } from './result-reader.js';
import type { Workplace } from './workplace.js';

export async function storySections(ctx: EngineContext, task: Task, workplace: Workplace): Promise<string[]> {
  const { store } = ctx.workspace;
  const commits = workplace.repository ? await branchCommits(workplace.repository) : [];
  const answer = latestAnswer(store, task.id);
  return [
    ideaMarkdown(task),
    earlierAttemptsMarkdown(attemptHistory(store, task.id), commits),
    answerMarkdown(answer?.text ?? null, answer?.question ?? null),
    // The comment of a request for changes on the last report belongs here, beside the answer.
  ];
}

/** Writes down what an ended attempt came to, for the prompts of the attempts after it. */
export function rememberAttempt(ctx: EngineContext, run: ActiveRun, result: AttemptResult): void {
  const at = new Date(ctx.clock.now()).toISOString();
  const record = run.stoppedByPerson
    ? { outcome: 'stopped', summary: '', reason: run.stopReason ?? '' }
    : isFailure(result)
      ? { outcome: 'error', summary: '', reason: result.failure }
      : {
          outcome: result.status,
          summary: result.summary,
          reason: result.blocked_reason || result.failure_reason || '',
        };
  try {
    recordAttempt(ctx.workspace.store, run.taskId, { attempt: run.attempt, at, ...record });
  } catch {
    // Only the later prompts lose a line; the run's own outcome is written regardless.
  }
}
