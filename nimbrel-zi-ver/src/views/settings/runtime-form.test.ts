import { describe, expect, it } from 'vitest';
import type { RuntimeConfig } from '../../model/types';
import { exceedsCapacity, runtimeFormFromConfig, runtimePatch } from './runtime-form';

const config: RuntimeConfig = {
  max_parallel_tasks: 3,
  default_task_timeout_seconds: 3600,
  default_max_attempts: 2,
  schedule_interval_seconds: 30,
  heartbeat_interval_seconds: 15,
  stale_heartbeat_seconds: 90,
  daily_budget_usd: null,
  spent_budget_usd: 1.25,
  updated_at: '2026-01-01T00:00:00Z',
};

describe('the runtime settings form', () => {
  it('shows each number as text and a missing budget as an empty field', () => {
    expect(runtimeFormFromConfig(config)).toEqual({
      max_parallel_tasks: '3',
      default_task_timeout_seconds: '3600',
      default_max_attempts: '2',
      schedule_interval_seconds: '30',
      heartbeat_interval_seconds: '15',
      stale_heartbeat_seconds: '90',
      daily_budget_usd: '',
    });
  });

  it.each([
    ['', '', 0, null],
    ['  ', '  ', 0, null],
    ['4', '12.5', 4, 12.5],
    ['4', ' 0 ', 4, 0],
  ])('sends max parallel %j and budget %j as %j and %j, in the patch order', (limit, budget, max, usd) => {
    const form = { ...runtimeFormFromConfig(config), max_parallel_tasks: limit, daily_budget_usd: budget };
    const patch = runtimePatch(form);
    expect(Object.keys(patch)).toEqual([
      'max_parallel_tasks',
      'default_task_timeout_seconds',
      'default_max_attempts',
      'schedule_interval_seconds',
      'heartbeat_interval_seconds',
      'stale_heartbeat_seconds',
      'daily_budget_usd',
    ]);
    expect(patch.max_parallel_tasks).toBe(max);
    expect(patch.daily_budget_usd).toBe(usd);
  });

  it.each([
    [3, '2', true],
    [3, '3', false],
    [1, '', true],
    [0, '', false],
  ])('warns with %i running and %j typed: %s', (running, typed, warns) =>
    expect(exceedsCapacity(running, typed)).toBe(warns),
  );
});
