/**
 * Writes the daily, weekly and monthly reports that are due: each period once, after it ends,
 * in the service's local time zone. A service that was down catches up at start-up; periods
 * that passed in silence (no event at all) while it was down are not written, except the
 * latest one.
 */
import { DateTime } from 'luxon';
import type { Task, WorkspaceEvent } from '../../store/index.js';
import { recordEvent, type Workspace } from '../../workspace/context.js';
import { writeDocumentAtomic } from '../documents/write.js';
import { PERIOD_KINDS, periodsDue, startingKey, type Period, type PeriodKind } from './periods.js';
import { eventsOfPeriod, renderPeriodicReport, reportPath } from './report.js';

const FINISH_TYPES = new Set(['task.run_finished', 'task.failed', 'task.blocked']);

/** A second either side: a stamp written without milliseconds still falls in the range read. */
const MARGIN_MS = 1000;

/** The events of one period, read by time from the log's time index. */
function eventsIn(workspace: Workspace, period: Period): WorkspaceEvent[] {
  const from = new Date(period.start.getTime() - MARGIN_MS).toISOString();
  const to = new Date(period.end.getTime() + MARGIN_MS).toISOString();
  return eventsOfPeriod(workspace.store.eventsBetween(from, to), period);
}

/** The tasks the events name, each read once. */
function tasksNamed(
  workspace: Workspace,
  events: readonly WorkspaceEvent[],
  known: Map<string, Task>,
): Map<string, Task> {
  for (const event of events) {
    if (event.entity_type !== 'task' || known.has(event.entity_id)) continue;
    const task = workspace.store.get<Task>('tasks', event.entity_id);
    if (task) known.set(task.id, task);
  }
  return known;
}

function cursorKey(kind: PeriodKind): string {
  return `periodic_report_${kind}`;
}

/** Spend of the runs that ended in the period, from each task's recorded cost. */
function spendOf(events: readonly WorkspaceEvent[], tasks: ReadonlyMap<string, Task>): number {
  let total = 0;
  for (const id of new Set(events.filter((event) => FINISH_TYPES.has(event.type)).map((event) => event.entity_id))) {
    const cost = tasks.get(id)?.cost_usd;
    if (typeof cost === 'number' && Number.isFinite(cost)) total += cost;
  }
  return total;
}

function writeReport(
  workspace: Workspace,
  period: Period,
  events: WorkspaceEvent[],
  tasks: Map<string, Task>,
  zone: string,
): string {
  const relative = reportPath(period);
  const content = renderPeriodicReport({
    period,
    events,
    tasks,
    spend_usd: spendOf(events, tasks),
    zone_name: zone === 'local' ? localZoneName() : zone,
  });
  writeDocumentAtomic(workspace.hq, 'dashboards', relative, content);
  return relative;
}

/** Writes every report that is due at `now`; returns the paths written. */
export function writeDueReports(workspace: Workspace, now: Date, zone = 'local'): string[] {
  const { store } = workspace;
  const written: string[] = [];
  const tasks = new Map<string, Task>();
  for (const kind of PERIOD_KINDS) {
    const last = store.getMeta(cursorKey(kind)) ?? null;
    if (last === null) {
      store.transaction(() => store.setMeta(cursorKey(kind), startingKey(kind, now, zone)));
      continue;
    }
    const due = periodsDue(kind, last, now, zone);
    if (due.length === 0) continue;
    due.forEach((period, index) => {
      const events = eventsIn(workspace, period);
      const latest = index === due.length - 1;
      if (latest || events.length > 0) {
        const relative = writeReport(workspace, period, events, tasksNamed(workspace, events, tasks), zone);
        written.push(relative);
        store.transaction(() => {
          recordEvent(workspace, `report.${kind}`, 'company', relative, `Created company ${relative}`);
        });
      }
      store.transaction(() => store.setMeta(cursorKey(kind), period.key));
    });
  }
  return written;
}

/** The zone name for the reports' headings: the service's own zone. */
export function localZoneName(): string {
  return DateTime.local().zoneName ?? 'local';
}
