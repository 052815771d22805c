import { describe, expect, it } from 'vitest';
import { toLocalInputValue } from '../../format/dates';
import { nextNaturalRun, nextRunAfterCadenceChange } from './next-run';

// Monday 5 January 2026; local times throughout.
const mondayMorning = new Date(2026, 0, 5, 8, 15);
const mondayEvening = new Date(2026, 0, 5, 23, 30);

describe('nextNaturalRun', () => {
  it.each([
    ['once', mondayMorning, '2026-01-05T09:00'],
    ['once', mondayEvening, '2026-01-06T00:00'],
    ['daily', mondayMorning, '2026-01-05T09:00'],
    ['daily', mondayEvening, '2026-01-06T09:00'],
    ['weekly', mondayMorning, '2026-01-05T09:00'],
    ['weekly', mondayEvening, '2026-01-12T09:00'],
    ['monthly', mondayMorning, '2026-02-01T09:00'],
    ['monthly', new Date(2026, 0, 31, 10, 0), '2026-02-01T09:00'],
    ['monthly', new Date(2026, 1, 1, 8, 0), '2026-02-01T09:00'],
  ])('puts a %s repeat from %s at %s', (cadence, now, slot) => {
    expect(toLocalInputValue(nextNaturalRun(cadence, now))).toBe(slot);
  });
});

describe('nextRunAfterCadenceChange', () => {
  it.each([
    ['the old default follows the cadence', '2026-01-06T09:00', 'weekly', '2026-01-12T09:00'],
    ['an empty field takes the new default', '', 'monthly', '2026-02-01T09:00'],
    ["the person's own time stays", '2026-03-03T14:45', 'weekly', '2026-03-03T14:45'],
  ])('%s', (_, shown, cadence, expected) => {
    expect(nextRunAfterCadenceChange(shown, 'daily', cadence, mondayEvening)).toBe(expected);
  });
});
