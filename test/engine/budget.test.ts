/** The daily budget counted per local day: what the settings show, and the check before dispatch. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { addCost, pauseIfBudgetSpent } from '../../src/engine/budget.ts';
import { localDay } from '../../src/engine/clock.ts';
import { openStore, type RuntimeConfig } from '../../src/store/index.ts';
import type { Workspace } from '../../src/workspace/context.ts';
import { runtimeConfig } from '../../src/workspace/lookups.ts';
import { settingsDocument } from '../../src/workspace/settings.ts';
import { scratchDir } from '../helpers/service.ts';

const hq = path.join(scratchDir('nimbrel-budget-'), 'hq');
const store = openStore(hq);
const workspace: Workspace = { hq, store };
after(() => {
  store.close();
  fs.rmSync(path.dirname(hq), { recursive: true, force: true });
});

const DAY_MS = 24 * 3600 * 1000;
const today = localDay(Date.now());
const yesterday = localDay(Date.now() - DAY_MS);

/** Stores the runtime's budget state as an earlier life of the service left it. */
function stored(fields: Partial<RuntimeConfig>): void {
  store.change('runtime', { ...runtimeConfig(workspace), paused: false, paused_reason: null, ...fields }, null);
}

describe('today’s spending', () => {
  const cases: Array<[string, string | undefined, number]> = [
    ['spent today shows as it is', today, 0.7],
    ['spent yesterday shows as nothing', yesterday, 0],
    ['spent on a day long gone shows as nothing', '2000-01-01', 0],
    ['spent on no recorded day shows as nothing', undefined, 0],
  ];
  for (const [name, day, shown] of cases) {
    it(name, () => {
      stored({ daily_budget_usd: 1, spent_budget_usd: 0.7, spent_budget_day: day });
      const document = settingsDocument(workspace) as { runtime_config: RuntimeConfig };
      assert.equal(document.runtime_config.spent_budget_usd, shown);
    });
  }

  it('starts again from the first cost of a new day', () => {
    stored({ daily_budget_usd: 10, spent_budget_usd: 9.5, spent_budget_day: yesterday });
    store.transaction(() => addCost(workspace, 0.25, Date.now()));
    const config = runtimeConfig(workspace);
    assert.equal(config.spent_budget_usd, 0.25);
    assert.equal(config.spent_budget_day, today);
  });
});

describe('the check before dispatch', () => {
  const cases: Array<[string, Partial<RuntimeConfig>, boolean]> = [
    ['today’s spend reached the budget', { daily_budget_usd: 1, spent_budget_usd: 1, spent_budget_day: today }, true],
    ['today’s spend is over the budget', { daily_budget_usd: 0.5, spent_budget_usd: 2, spent_budget_day: today }, true],
    ['yesterday’s spend is over it', { daily_budget_usd: 1, spent_budget_usd: 5, spent_budget_day: yesterday }, false],
    ['there is no budget', { daily_budget_usd: null, spent_budget_usd: 5, spent_budget_day: today }, false],
    ['the budget is not spent', { daily_budget_usd: 1, spent_budget_usd: 0.4, spent_budget_day: today }, false],
  ];
  for (const [name, fields, pauses] of cases) {
    it(`${pauses ? 'pauses' : 'lets work start'} when ${name}`, () => {
      stored(fields);
      const eventsBefore = store.eventCount();
      assert.equal(pauseIfBudgetSpent(workspace, Date.now()), pauses);
      const config = runtimeConfig(workspace);
      assert.equal(config.paused, pauses);
      assert.equal(config.paused_reason, pauses ? 'budget exhausted' : null);
      assert.equal(store.eventCount() - eventsBefore, pauses ? 1 : 0, 'one "Runtime paused" event when it pauses');
    });
  }
});
