import type { RuntimeConfig } from '../store/index.js';
import { event, nowIso, type Workspace } from '../workspace/context.js';
import { runtimeConfig } from '../workspace/lookups.js';
import { localDay } from './clock.js';

export const BUDGET_PAUSE_REASON = 'budget exhausted';

/**
 * Adds a run's cost to the day's spending (a new local day starts again from zero) and, once a
 * daily budget is spent, pauses the runtime the same way the person's pause does. Call inside the
 * run's settling transaction. Spending alone does not raise the runtime's version: the settings
 * form shows it read-only, and an edit of the limits must not fail because a run cost money.
 */
export function addCost(workspace: Workspace, cost: number, now: number): void {
  if (!(cost > 0)) return;
  const config = runtimeConfig(workspace);
  const day = localDay(now);
  const spentBefore = config.spent_budget_day === day ? config.spent_budget_usd : 0;
  const spent = Math.round((spentBefore + cost) * 1e6) / 1e6;
  const exhausted = config.daily_budget_usd !== null && spent >= config.daily_budget_usd && !config.paused;
  const updated: RuntimeConfig = {
    ...config,
    spent_budget_usd: spent,
    spent_budget_day: day,
    ...(exhausted ? { paused: true, paused_reason: BUDGET_PAUSE_REASON, updated_at: nowIso() } : {}),
  };
  if (exhausted) {
    workspace.store.change(
      'runtime',
      updated,
      event('runtime.paused', 'runtime', 'runtime', `Runtime paused: ${BUDGET_PAUSE_REASON}`),
    );
  } else {
    workspace.store.writeQuietly('runtime', updated);
  }
}
