/**
 * When a schedule runs next. A schedule keeps the wall-clock time of its first run in its own
 * time zone (its anchor); every later run is the same time of day (and weekday, or day of the
 * month) in that zone, so a run stays at 09:00 across daylight-saving changes instead of
 * drifting by an hour. Zone arithmetic is luxon's.
 */
import { DateTime, IANAZone } from 'luxon';
import type { Cadence } from '../../store/index.js';

/** The zone name stored on a schedule: an IANA name, or "local" for the service's own zone. */
export const LOCAL_ZONE = 'local';

export function isKnownTimeZone(name: string): boolean {
  return name === LOCAL_ZONE || IANAZone.isValidZone(name);
}

/** The wall-clock time that a schedule repeats, read in its zone. */
export interface Anchor {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

/** "2026-03-29T02:30:00": the anchor as stored on the schedule. */
export function formatAnchor(anchor: Anchor): string {
  const pad = (value: number, width = 2): string => String(value).padStart(width, '0');
  return `${pad(anchor.year, 4)}-${pad(anchor.month)}-${pad(anchor.day)}T${pad(anchor.hour)}:${pad(anchor.minute)}:${pad(anchor.second)}`;
}

export function parseAnchor(text: string): Anchor | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1).map(Number);
  return { year, month, day, hour, minute, second };
}

/** The anchor of a run first due at `instant`, read in `zone`. */
export function anchorOf(instant: string | Date, zone: string): Anchor {
  const at = typeof instant === 'string' ? DateTime.fromISO(instant, { zone }) : DateTime.fromJSDate(instant, { zone });
  return { year: at.year, month: at.month, day: at.day, hour: at.hour, minute: at.minute, second: at.second };
}

/**
 * The instant of the anchor's time of day on one calendar date. A time that the zone skips
 * that night (spring forward) gives the first valid moment after it, the end of the gap; a
 * time that occurs twice (fall back) gives its first occurrence.
 */
export function occurrenceOn(
  date: { year: number; month: number; day: number },
  anchor: Anchor,
  zone: string,
): DateTime {
  const wanted = {
    year: date.year,
    month: date.month,
    day: date.day,
    hour: anchor.hour,
    minute: anchor.minute,
    second: anchor.second,
    millisecond: 0,
  };
  const shifted = DateTime.fromObject(wanted, { zone });
  if (shifted.hour === wanted.hour && shifted.minute === wanted.minute) return earliestOf(shifted);
  // Skipped: luxon moved the wall time forward by the gap; search back for the gap's end,
  // the first instant whose wall time is not before the wanted one.
  const wantedWall = wallMillis(wanted);
  let low = shifted.toMillis() - 3 * 3_600_000;
  let high = shifted.toMillis();
  while (high - low > 1000) {
    const middle = Math.floor((low + high) / 2000) * 1000;
    if (wallMillis(DateTime.fromMillis(middle, { zone })) >= wantedWall) high = middle;
    else low = middle;
  }
  return DateTime.fromMillis(high, { zone });
}

/** Of the two instants that share an ambiguous wall time, the earlier. */
function earliestOf(at: DateTime): DateTime {
  const offsets = at.getPossibleOffsets();
  if (offsets.length < 2) return at;
  return offsets.reduce((first, next) => (next.toMillis() < first.toMillis() ? next : first));
}

/** A wall-clock time (an anchor, or a DateTime read in its zone) as if it were UTC, to compare and subtract. */
function wallMillis(at: Anchor): number {
  return Date.UTC(at.year, at.month - 1, at.day, at.hour, at.minute, at.second);
}

/**
 * The first run strictly after `after` for a repeating cadence, or null for `once`.
 * Weekly runs keep the anchor's weekday; monthly runs keep its day of the month, on the
 * last day of shorter months.
 */
export function nextRunAfter(cadence: Cadence, anchor: Anchor, zone: string, after: Date): Date | null {
  if (cadence === 'once') return null;
  const afterMillis = after.getTime();
  const start = DateTime.fromJSDate(after, { zone }).startOf('day');
  const anchorDate = DateTime.fromObject({ year: anchor.year, month: anchor.month, day: anchor.day }, { zone });
  if (cadence === 'monthly') {
    for (let step = 0; step < 3; step += 1) {
      const month = start.startOf('month').plus({ months: step });
      const day = Math.min(anchor.day, month.daysInMonth ?? 28);
      const at = occurrenceOn({ year: month.year, month: month.month, day }, anchor, zone);
      if (at.toMillis() > afterMillis) return at.toJSDate();
    }
  } else {
    const stride = cadence === 'weekly' ? 7 : 1;
    let date = start;
    if (cadence === 'weekly') date = date.plus({ days: (anchorDate.weekday - date.weekday + 7) % 7 });
    for (let step = 0; step < 3; step += 1) {
      const at = occurrenceOn(date, anchor, zone);
      if (at.toMillis() > afterMillis) return at.toJSDate();
      date = date.plus({ days: stride });
    }
  }
  throw new Error(`No ${cadence} run found after ${after.toISOString()}`);
}
