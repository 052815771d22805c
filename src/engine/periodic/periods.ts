/** Days, ISO weeks and months in the service's local time zone, and which of them to report. */
import { DateTime } from 'luxon';

export const PERIOD_KINDS = ['daily', 'weekly', 'monthly'] as const;
export type PeriodKind = (typeof PERIOD_KINDS)[number];

export interface Period {
  kind: PeriodKind;
  /** "2026-12-15", "2026-W51" or "2026-12"; keys of one kind sort in time order. */
  key: string;
  start: Date;
  end: Date;
}

const UNIT = { daily: 'day', weekly: 'week', monthly: 'month' } as const;
const KEY_FORMAT = { daily: 'yyyy-MM-dd', weekly: "kkkk-'W'WW", monthly: 'yyyy-MM' } as const;

function periodAt(kind: PeriodKind, start: DateTime): Period {
  const begin = start.startOf(UNIT[kind]);
  const end = begin.plus({ [`${UNIT[kind]}s`]: 1 });
  return { kind, key: begin.toFormat(KEY_FORMAT[kind]), start: begin.toJSDate(), end: end.toJSDate() };
}

export function periodContaining(kind: PeriodKind, at: Date, zone = 'local'): Period {
  return periodAt(kind, DateTime.fromJSDate(at, { zone }));
}

function previous(period: Period, zone: string): Period {
  return periodAt(period.kind, DateTime.fromJSDate(period.start, { zone }).minus({ [`${UNIT[period.kind]}s`]: 1 }));
}

/** The last period that has ended by `now`. */
export function lastCompleted(kind: PeriodKind, now: Date, zone = 'local'): Period {
  return previous(periodContaining(kind, now, zone), zone);
}

/** How far back a service that was down for long looks for periods to report. */
const CATCH_UP_LIMIT: Record<PeriodKind, number> = { daily: 62, weekly: 12, monthly: 12 };

/**
 * The ended periods after the last one written, oldest first. With nothing written yet the
 * answer is empty: a new workspace starts reporting with the period it starts in.
 */
export function periodsDue(kind: PeriodKind, lastWrittenKey: string | null, now: Date, zone = 'local'): Period[] {
  if (lastWrittenKey === null) return [];
  const due: Period[] = [];
  for (let period = lastCompleted(kind, now, zone); period.key > lastWrittenKey; period = previous(period, zone)) {
    due.unshift(period);
    if (due.length === CATCH_UP_LIMIT[kind]) break;
  }
  return due;
}

/** The key that marks a new workspace as reported up to (not including) the current period. */
export function startingKey(kind: PeriodKind, now: Date, zone = 'local'): string {
  return lastCompleted(kind, now, zone).key;
}
