/**
 * Memory follows the event log: every run that ended (reported, blocked or failed) since the
 * last one handled gets its memory entries. The position in the log is kept in the store, so
 * a restart neither skips an outcome nor writes one twice (a repeat rewrites the same files).
 */
import type { Employee, Product, Task } from '../../store/index.js';
import { recordEvent, type Workspace } from '../../workspace/context.js';
import { parseMarkdown } from '../../workspace/markdown-meta.js';
import { readDocumentText } from '../documents/write.js';
import { outcomeMemory, writeOutcomeMemory, type TaskOutcome, type WrittenEntry } from './entries.js';

export const MEMORY_EVENT_CURSOR = 'memory_event_cursor';
const BATCH = 200;

const OUTCOME_OF: Record<string, TaskOutcome['status']> = {
  'task.run_finished': 'reported',
  'task.blocked': 'blocked',
  'task.failed': 'failed',
};

/** The text under a "## name" heading of a report, without the heading. */
export function reportSection(markdown: string, name: string): string {
  const lines = markdown.split('\n');
  const start = lines.findIndex((line) => line.trim().toLowerCase() === `## ${name}`);
  if (start < 0) return '';
  const end = lines.findIndex((line, index) => index > start && /^#{1,2}\s/.test(line));
  return lines
    .slice(start + 1, end < 0 ? undefined : end)
    .join('\n')
    .trim();
}

function listItems(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.replace(/^\s*[-*]\s+/, '').trim())
    .filter((line) => line !== '' && line.toLowerCase() !== 'none');
}

function outcomeOf(workspace: Workspace, task: Task, status: TaskOutcome['status'], at: Date): TaskOutcome {
  const report =
    task.report_path && task.report_path.startsWith('reports/')
      ? parseMarkdown(readDocumentText(workspace.hq, task.report_path) ?? '').body
      : '';
  const product = task.product_id ? workspace.store.get<Product>('products', task.product_id) : undefined;
  const employee = workspace.store.get<Employee>('employees', task.assignee_employee_id);
  return {
    task,
    status,
    report_path: task.report_path,
    summary: reportSection(report, 'summary'),
    risks: listItems(reportSection(report, 'risks')),
    next_steps: listItems(reportSection(report, 'next_steps')),
    reason: status === 'failed' ? task.failure_reason : status === 'blocked' ? task.blocked_reason : null,
    product_name: product?.name ?? null,
    employee_name: employee?.display_name || employee?.name || task.assignee_employee_id,
    at,
    // A report on a repository whose branch changed nothing: its claims are the agent's word only.
    unverified: status === 'reported' && /^No files changed\.$/m.test(reportSection(report, 'changes')),
  };
}

/** "Memory written for task-7: 4 entries": the entries this step wrote from the run's outcome. */
export function memoryWrittenSummary(taskId: string, entries: number): string {
  return `Memory written for ${taskId}: ${entries} ${entries === 1 ? 'entry' : 'entries'}`;
}

function entriesPerTask(outcomes: readonly TaskOutcome[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const outcome of outcomes) {
    counts.set(outcome.task.id, (counts.get(outcome.task.id) ?? 0) + outcomeMemory(outcome).length);
  }
  return counts;
}

/**
 * Writes the memory of every run that ended since the last call; returns what was written. The
 * events of one batch and the position after it are filed in one commit.
 */
export async function recordOutcomeMemory(workspace: Workspace, now: Date): Promise<WrittenEntry[]> {
  const { store } = workspace;
  const written: WrittenEntry[] = [];
  for (;;) {
    const cursor = Number(store.getMeta(MEMORY_EVENT_CURSOR) ?? 0);
    const rows = store.eventsAfter(cursor, BATCH);
    if (rows.length === 0) return written;
    const outcomes: TaskOutcome[] = [];
    for (const { event } of rows) {
      const status = OUTCOME_OF[event.type];
      const task = status ? store.get<Task>('tasks', event.entity_id) : undefined;
      // A task the person blocked before it ever ran left no run to learn from.
      if (!status || !task || (task.attempt_count === 0 && !task.report_path)) continue;
      outcomes.push(outcomeOf(workspace, task, status, now));
    }
    const batch = await writeOutcomeMemory(workspace.hq, ...outcomes);
    store.transaction(() => {
      // One line per run in the feed, however many entries it wrote; the entries are in the memory view.
      for (const [taskId, count] of entriesPerTask(outcomes)) {
        recordEvent(workspace, 'memory.appended', 'task', taskId, memoryWrittenSummary(taskId, count));
      }
      store.setMeta(MEMORY_EVENT_CURSOR, String(rows[rows.length - 1].seq));
    });
    written.push(...batch);
  }
}
