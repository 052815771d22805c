import type { RuntimeConfig } from '../../model/types';

/** The six counts and intervals, in the order the form shows and the patch sends them. */
export const RUNTIME_NUMBERS = [
  'max_parallel_tasks',
  'default_task_timeout_seconds',
  'default_max_attempts',
  'schedule_interval_seconds',
  'heartbeat_interval_seconds',
  'stale_heartbeat_seconds',
] as const;

type RuntimeNumber = (typeof RUNTIME_NUMBERS)[number];

export type RuntimeForm = Record<RuntimeNumber | 'daily_budget_usd', string>;

export function runtimeFormFromConfig(config: RuntimeConfig): RuntimeForm {
  const form = { daily_budget_usd: asNumberText(config.daily_budget_usd) } as RuntimeForm;
  for (const key of RUNTIME_NUMBERS) form[key] = asNumberText(config[key]);
  return form;
}

function asNumberText(value: number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

/**
 * The patch sent on save: each count by plain numeric conversion (blank text is 0), the budget null when
 * blank. Nothing is checked here; the service decides what it accepts.
 */
export function runtimePatch(form: RuntimeForm): Record<string, number | null> {
  const patch: Record<string, number | null> = {};
  for (const key of RUNTIME_NUMBERS) patch[key] = Number(form[key]);
  const budget = form.daily_budget_usd.trim();
  patch.daily_budget_usd = budget === '' ? null : Number(budget);
  return patch;
}

/** The warning shows while more tasks run than the typed limit allows. */
export function exceedsCapacity(running: number, typedLimit: string): boolean {
  return running > Number(typedLimit);
}

/**
 * The form after the saved settings moved on (a Pause in the top bar, a colleague's Save): every field
 * the person has not typed in takes the new saved value; what they typed stays.
 */
export function rebaseRuntimeForm(form: RuntimeForm, previous: RuntimeForm, next: RuntimeForm): RuntimeForm {
  const rebased = { ...form };
  for (const key of Object.keys(form) as (keyof RuntimeForm)[]) {
    if (form[key] === previous[key]) rebased[key] = next[key];
  }
  return rebased;
}

/** The patch of only the fields that differ from the saved values the form stands on. */
export function changedRuntimePatch(form: RuntimeForm, base: RuntimeForm): Record<string, number | null> {
  const full = runtimePatch(form);
  return Object.fromEntries(
    Object.entries(full).filter(([key]) => form[key as keyof RuntimeForm] !== base[key as keyof RuntimeForm]),
  );
}
