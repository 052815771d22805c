import type { RuntimeConfig } from '../store/index.js';
import { event, nowIso, type Workspace } from '../workspace/context.js';
import { runtimeConfig } from '../workspace/lookups.js';
import { localDay } from './clock.js';

export const BUDGET_PAUSE_REASON = 'budget exhausted';

/** What the runtime has spent today, counted from local midnight: an earlier day's spend is 0. */
export function spentToday(config: RuntimeConfig, now: number): number {
  return config.spent_budget_day === localDay(now) ? config.spent_budget_usd : 0;
}

/** Whether today's spending has reached the daily budget (never, without one). */
export function budgetSpent(config: RuntimeConfig, now: number): boolean {
  return config.daily_budget_usd !== null && spentToday(config, now) >= config.daily_budget_usd;
}

/** Pauses the runtime the same way the person's pause does, saying the budget is spent. */
function pauseForBudget(workspace: Workspace, config: RuntimeConfig): void {
  const paused: RuntimeConfig = { ...config, paused: true, paused_reason: BUDGET_PAUSE_REASON, updated_at: nowIso() };
  workspace.store.change(
    'runtime',
    paused,
    event('runtime.paused', 'runtime', 'runtime', `Runtime paused: ${BUDGET_PAUSE_REASON}`),
  );
}

/**
 * Adds a run's cost to the day's spending (a new local day starts again from zero) and, once a
 * daily budget is spent, pauses the runtime. Call inside the run's settling transaction.
 * Spending alone does not raise the runtime's version: the settings form shows it read-only,
 * and an edit of the limits must not fail because a run cost money.
 */
export function addCost(workspace: Workspace, cost: number, now: number): void {
  if (!(cost > 0)) return;
  const config = runtimeConfig(workspace);
  const spent = Math.round((spentToday(config, now) + cost) * 1e6) / 1e6;
  const updated: RuntimeConfig = { ...config, spent_budget_usd: spent, spent_budget_day: localDay(now) };
  if (!config.paused && budgetSpent(updated, now)) pauseForBudget(workspace, updated);
  else workspace.store.writeQuietly('runtime', updated);
}

/**
 * The check before any work starts: a runtime resumed (or a budget lowered) while today's budget
 * is spent pauses again instead of starting work the budget cannot pay for. True when it did.
 */
export function pauseIfBudgetSpent(workspace: Workspace, now: number): boolean {
  const config = runtimeConfig(workspace);
  if (config.paused || !budgetSpent(config, now)) return false;
  return workspace.store.transaction(() => {
    const config = runtimeConfig(workspace);
    if (config.paused || !budgetSpent(config, now)) return false;
    pauseForBudget(workspace, config);
    return true;
  });
}
