/**
 * The parts of a run's prompt that tell the task's story: the idea as the person wrote it, what
 * earlier attempts did (and what they left on the branch), and what the person answered.
 */
import type { Confirmation, Store, Task } from '../../store/index.js';
import type { AttemptRecord } from '../attempt-history.js';
import { bulletList } from './markdown.js';

export function ideaMarkdown(task: Task): string {
  const idea = task.description.trim();
  return idea ? ['## The idea', 'As the person wrote it:', '', idea].join('\n') : '';
}

function attemptLine(record: AttemptRecord, run: number | null): string {
  const said = [record.summary, record.reason].filter(Boolean).join(' — ');
  const which = run === null ? `Attempt ${record.attempt}` : `Run ${run}, attempt ${record.attempt}`;
  return `${which} (${record.outcome})${said ? `: ${said}` : ''}`;
}

/** The lines of the history; once the task has been run again, each names its run as well. */
function attemptLines(history: readonly AttemptRecord[]): string[] {
  let run = 1;
  const runs = history.map((record, index) => {
    if (index > 0 && record.attempt <= history[index - 1].attempt) run += 1;
    return run;
  });
  return history.map((record, index) => attemptLine(record, run > 1 ? runs[index] : null));
}

/**
 * What was tried before this attempt. In a repository the earlier attempts' work is already
 * committed on the branch: the agent continues from it instead of making it again.
 */
export function earlierAttemptsMarkdown(history: readonly AttemptRecord[], commits: readonly string[]): string {
  if (history.length === 0 && commits.length === 0) return '';
  const parts = ['## Earlier attempts'];
  if (history.length > 0) parts.push(bulletList(attemptLines(history)));
  if (commits.length > 0) {
    parts.push(
      '',
      'Their work is already committed on this branch (newest first); build on it rather than repeat it:',
      bulletList([...commits]),
    );
  }
  return parts.join('\n');
}

/** The newest answer the person gave with an approval of this task's confirmations, and its question. */
export function latestAnswer(store: Store, taskId: string): { text: string; question: string | null } | null {
  let newest: Confirmation | undefined;
  for (const confirmation of store.list<Confirmation>('confirmations')) {
    if (confirmation.task_id !== taskId || confirmation.status !== 'approved' || !confirmation.answer) continue;
    if (!newest || (confirmation.decided_at ?? '') > (newest.decided_at ?? '')) newest = confirmation;
  }
  return newest?.answer ? { text: newest.answer, question: newest.question ?? null } : null;
}

export function answerMarkdown(answer: string | null, question: string | null): string {
  if (!answer) return '';
  return [
    "## The person's answer",
    question ? `To the question "${question}", the person answered:` : 'The person answered:',
    '',
    answer,
  ].join('\n');
}
