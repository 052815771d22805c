import type { Translate } from 'src/i18n';
import { knownText } from 'src/i18n';

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(locale: string | undefined): Intl.DateTimeFormat {
  const cacheKey = locale ?? '';
  let formatter = formatters.get(cacheKey);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, {
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      hourCycle: 'h23',
    });
    formatters.set(cacheKey, formatter);
  }
  return formatter;
}

/**
 * Month, day, hour and minute in local time on a 24-hour clock, in the catalog's `locale.current`
 * (the browser's default when it has no text); a value that is no date is returned unchanged.
 */
export function formatDateTime(value: string | null | undefined, t: Translate): string {
  if (value === null || value === undefined || value === '') return value ?? '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  const locale = knownText(t, 'locale.current');
  return formatterFor(locale).format(date);
}

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

/** The local wall-clock time as YYYY-MM-DDTHH:MM, the value format of date-and-time inputs. */
export function toLocalInputValue(date: Date): string {
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

/** A text that parses as a date in UTC ISO 8601 form; anything else becomes the current moment. */
export function toIsoOrNow(text: string | null | undefined, now: () => Date = () => new Date()): string {
  const date = new Date(text ?? '');
  return (Number.isNaN(date.getTime()) ? now() : date).toISOString();
}
