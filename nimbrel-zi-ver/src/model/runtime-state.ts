import type { RuntimeInfo } from './types';

/** The reason the service gives when the day's budget is spent. */
export const BUDGET_REASON = 'budget exhausted';

export type RuntimeState =
  | { kind: 'alive' }
  | { kind: 'stopped' }
  | { kind: 'paused'; reason: 'budget' | 'person' | 'other'; text: string };

/** What the runtime badge tells: alive, paused with its reason, or stopped. */
export function runtimeState(runtime: RuntimeInfo | undefined): RuntimeState {
  if (runtime?.paused === true || runtime?.status === 'paused') {
    const text = (runtime.paused_reason ?? '').trim();
    if (text === BUDGET_REASON) return { kind: 'paused', reason: 'budget', text };
    return { kind: 'paused', reason: text === '' ? 'person' : 'other', text };
  }
  return runtime?.alive === true ? { kind: 'alive' } : { kind: 'stopped' };
}

/** A money figure as the budget notice shows it: rounded to cents. */
export function cents(value: number): number {
  return Math.round(value * 100) / 100;
}
