import { toLocalInputValue } from '../../format/dates';

/** The hour of the day at which daily, weekly and monthly runs start by default. */
const WORKDAY_START_HOUR = 9;

function atStart(date: Date): Date {
  const start = new Date(date);
  start.setHours(WORKDAY_START_HOUR, 0, 0, 0);
  return start;
}

/**
 * The first natural slot of a repeat after `now`, in local time: the next full hour for a single run,
 * 09:00 on the next day for daily, on the next Monday for weekly, on the next 1st of a month for monthly
 * (today's 09:00 when it is still ahead and fits).
 */
export function nextNaturalRun(cadence: string, now: Date): Date {
  if (cadence === 'daily' || cadence === 'weekly' || cadence === 'monthly') {
    const slot = atStart(now);
    const fits = (date: Date) =>
      (cadence === 'daily' || (cadence === 'weekly' ? date.getDay() === 1 : date.getDate() === 1)) &&
      date.getTime() > now.getTime();
    // At most a month and a day ahead: 32 steps of a day always reach the next 1st.
    for (let step = 0; step < 32 && !fits(slot); step += 1) slot.setDate(slot.getDate() + 1);
    return slot;
  }
  const hour = new Date(now);
  hour.setMinutes(0, 0, 0);
  hour.setHours(hour.getHours() + 1);
  return hour;
}

/**
 * The next run as the form shows it after the cadence changed: moved to the new cadence's slot, unless
 * the person had set a time of their own (one that is not the old cadence's slot).
 */
export function nextRunAfterCadenceChange(
  shown: string,
  previousCadence: string,
  cadence: string,
  now: Date,
): string {
  const untouched = shown === '' || shown === toLocalInputValue(nextNaturalRun(previousCadence, now));
  return untouched ? toLocalInputValue(nextNaturalRun(cadence, now)) : shown;
}
