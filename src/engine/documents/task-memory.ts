import type { Task } from '../../store/index.js';
import type { AdapterResult } from '../protocol.js';
import { bulletList, frontMatter, type HqDocument } from './markdown.js';

export const TASK_MEMORY_KIND = 'task-memory';

export function taskMemoryPath(taskId: string): string {
  return `memory/tasks/${taskId}.md`;
}

/** A source-backed memory entry for later runs: what the task delivered and where the report is. */
export function taskMemoryDocument(task: Task, result: AdapterResult, report: string, now: string): HqDocument {
  const relative = taskMemoryPath(task.id);
  const entity = task.product_id ?? task.assignee_employee_id;
  const content = [
    frontMatter({ kind: TASK_MEMORY_KIND, task_id: task.id, entity_id: entity, source: report, updated_at: now }),
    `# ${task.title.replace(/\r?\n/g, ' ')}`,
    '',
    result.summary.trim() || `Task ${task.id} was reported.`,
    '',
    '## Next steps',
    '',
    bulletList(result.next_steps),
    '',
    '## Sources',
    '',
    `- ${report}`,
    '',
  ].join('\n');
  return { relative, content };
}
