import { toIsoOrNow, toLocalInputValue } from '../../format/dates';
import { pickFields } from '../../format/text';
import type { MemoryEntry, Schedule, Task } from '../../model/types';
import { browserTimeZone } from '../idea/idea-form';

/** The task edit form: the task with no product shown as the empty choice. */
export type TaskEditForm = Omit<Task, 'product_id' | 'timeout_seconds' | 'max_attempts'> & {
  product_id: string;
  timeout_seconds: number | null;
  max_attempts: number | null;
};

export function taskEditForm(task: Task): TaskEditForm {
  return { ...task, product_id: task.product_id ?? '' };
}

const TASK_EDIT_FIELDS = [
  'title',
  'description',
  'goal',
  'context',
  'scope',
  'out_of_scope',
  'acceptance_criteria',
  'required_evidence',
  'requested_actions',
  'product_id',
  'department_id',
  'assignee_employee_id',
  'reviewer_employee_id',
  'scheduled_at',
  'timeout_seconds',
  'max_attempts',
  'workflow_id',
] as const;

/** The fields a task edit sends; the id never travels in the body, and no product is null. */
export function taskPatch(form: Partial<TaskEditForm>): Record<string, unknown> {
  const patch: Record<string, unknown> = pickFields(form, TASK_EDIT_FIELDS);
  if (patch.product_id === '') patch.product_id = null;
  return patch;
}

/** A number field's text as the form keeps it: empty is 0, anything that is no number is null. */
export function numberFromText(text: string): number | null {
  if (text.trim() === '') return 0;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export interface ScheduleEditForm {
  name: string;
  raw_idea: string;
  cadence: string;
  next_run_at: string;
  end_at: string;
  timezone: string;
}

/** A stored time as a date-and-time input value; a time that does not parse shows empty. */
function inputValue(value: string | null | undefined): string {
  if (!value) return '';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : toLocalInputValue(date);
}

export function scheduleEditForm(schedule: Schedule): ScheduleEditForm {
  return {
    name: schedule.name,
    raw_idea: schedule.raw_idea,
    cadence: schedule.cadence,
    next_run_at: inputValue(schedule.next_run_at),
    end_at: inputValue(schedule.end_at),
    timezone: schedule.timezone,
  };
}

export function schedulePatch(form: ScheduleEditForm, now?: () => Date): Record<string, unknown> {
  return {
    name: String(form.name),
    raw_idea: String(form.raw_idea),
    cadence: String(form.cadence),
    next_run_at: toIsoOrNow(form.next_run_at, now),
    end_at: form.end_at ? toIsoOrNow(form.end_at, now) : null,
    timezone: form.timezone || browserTimeZone(),
  };
}

/** Memory that concerns a task: its own entries, its report, its product's and its assignee's context. */
export function relatedMemory(entries: readonly MemoryEntry[], task: Task): MemoryEntry[] {
  return entries.filter(
    (entry) =>
      entry.task_id === task.id ||
      entry.path.endsWith(`/${task.id}.md`) ||
      (task.product_id !== null && entry.kind === 'product-context' && entry.entity_id === task.product_id) ||
      (entry.kind === 'employee-context' && entry.entity_id === task.assignee_employee_id),
  );
}
