import { toIsoOrNow, toLocalInputValue } from '../../format/dates';
import { numberFromText, numberText } from '../../format/numbers';
import type { MemoryEntry, Schedule, Task } from '../../model/types';
import { browserTimeZone } from '../idea/idea-form';

/** The task edit form: the task with no product shown as the empty choice and its numbers as typed text. */
export type TaskEditForm = Omit<Task, 'product_id' | 'timeout_seconds' | 'max_attempts'> & {
  product_id: string;
  timeout_seconds: string;
  max_attempts: string;
};

export function taskEditForm(task: Task): TaskEditForm {
  return {
    ...task,
    product_id: task.product_id ?? '',
    timeout_seconds: numberText(task.timeout_seconds),
    max_attempts: numberText(task.max_attempts),
  };
}

export const TASK_EDIT_FIELDS = [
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

export const TASK_NUMBER_FIELDS = ['timeout_seconds', 'max_attempts'] as const;

/** The number fields whose text spells no number; a Save with any of them is refused in the form. */
export function invalidTaskNumbers(form: Pick<TaskEditForm, (typeof TASK_NUMBER_FIELDS)[number]>): string[] {
  return TASK_NUMBER_FIELDS.filter((name) => numberFromText(form[name]) === null);
}

/**
 * The fields a task edit sends: only those the person changed since the dialog opened, so a field the
 * service filled in meanwhile (an automatic spec) is not sent back as it was. The id never travels in
 * the body, no product is null and the numbers go as numbers.
 */
export function taskPatch(opened: TaskEditForm, form: TaskEditForm): Record<string, unknown> {
  return taskFieldsPatch(
    form,
    TASK_EDIT_FIELDS.filter((name) => !sameValue(opened[name], form[name])),
  );
}

/** The named fields of the form as the service takes them. */
export function taskFieldsPatch(form: TaskEditForm, names: readonly string[]): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  for (const name of TASK_EDIT_FIELDS) {
    if (names.includes(name)) patch[name] = form[name];
  }
  if (patch.product_id === '') patch.product_id = null;
  for (const name of TASK_NUMBER_FIELDS) {
    if (name in patch) patch[name] = numberFromText(form[name]);
  }
  return patch;
}

function sameValue(left: unknown, right: unknown): boolean {
  return JSON.stringify(left) === JSON.stringify(right);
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

/** Each schedule field as the service takes it. */
const SCHEDULE_VALUES: Record<keyof ScheduleEditForm, (form: ScheduleEditForm, now?: () => Date) => unknown> =
  {
    name: (form) => String(form.name),
    raw_idea: (form) => String(form.raw_idea),
    cadence: (form) => String(form.cadence),
    next_run_at: (form, now) => toIsoOrNow(form.next_run_at, now),
    end_at: (form, now) => (form.end_at ? toIsoOrNow(form.end_at, now) : null),
    timezone: (form) => form.timezone || browserTimeZone(),
  };

/**
 * The fields a schedule edit sends: only those the person changed since the dialog opened, so an
 * unchanged next run is not sent back after the service moved it on.
 */
export function schedulePatch(
  opened: ScheduleEditForm,
  form: ScheduleEditForm,
  now?: () => Date,
): Record<string, unknown> {
  return scheduleFieldsPatch(
    form,
    SCHEDULE_EDIT_FIELDS.filter((name) => opened[name] !== form[name]),
    now,
  );
}

export const SCHEDULE_EDIT_FIELDS = Object.keys(SCHEDULE_VALUES) as (keyof ScheduleEditForm)[];

/** The named fields of the form as the service takes them. */
export function scheduleFieldsPatch(
  form: ScheduleEditForm,
  names: readonly string[],
  now?: () => Date,
): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  for (const name of SCHEDULE_EDIT_FIELDS) {
    if (names.includes(name)) patch[name] = SCHEDULE_VALUES[name](form, now);
  }
  return patch;
}

/** Memory that concerns a task: its own entries, its report, its product's and its assignee's context. */
export function relatedMemory(entries: readonly MemoryEntry[], task: Task): MemoryEntry[] {
  const seen = new Set<string>();
  // The memory index can list one source (an employee's context, say) under several entries; the
  // drawer names each source once.
  const once = (entry: MemoryEntry) => {
    const source = entry.kind && entry.entity_id ? `${entry.kind}:${entry.entity_id}` : entry.path;
    if (seen.has(source)) return false;
    seen.add(source);
    return true;
  };
  return entries.filter((entry) => related(entry, task) && once(entry));
}

function related(entry: MemoryEntry, task: Task): boolean {
  return (
    entry.task_id === task.id ||
    entry.path.endsWith(`/${task.id}.md`) ||
    (task.product_id !== null && entry.kind === 'product-context' && entry.entity_id === task.product_id) ||
    (entry.kind === 'employee-context' && entry.entity_id === task.assignee_employee_id)
  );
}
