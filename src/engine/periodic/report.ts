/**
 * The daily, weekly and monthly reports: what the period's tasks came to, read from the event
 * log (created, reported, failed, blocked, created by a schedule) and the tasks, with the spend.
 */
import type { Task, WorkspaceEvent } from '../../store/index.js';
import { bullets, frontMatter, oneLine } from '../memory/markdown.js';
import type { Period, PeriodKind } from './periods.js';

export const REPORT_TITLES: Record<PeriodKind, string> = {
  daily: 'Nimbrel Daily Report',
  weekly: 'Nimbrel Weekly Report',
  monthly: 'Nimbrel Monthly Report',
};

export function reportPath(period: Period): string {
  return `dashboards/${period.key}-${period.kind}-report.md`;
}

export interface PeriodFacts {
  period: Period;
  /** Events of the period, in any order. */
  events: readonly WorkspaceEvent[];
  tasks: ReadonlyMap<string, Task>;
  /** Money spent in the period, in US dollars. */
  spend_usd: number;
  zone_name: string;
}

function within(event: WorkspaceEvent, period: Period): boolean {
  const at = Date.parse(event.timestamp);
  return at >= period.start.getTime() && at < period.end.getTime();
}

export function eventsOfPeriod(events: readonly WorkspaceEvent[], period: Period): WorkspaceEvent[] {
  return events.filter((event) => within(event, period));
}

export function renderPeriodicReport(facts: PeriodFacts): string {
  const { period, tasks } = facts;
  const ids = (type: string): string[] => [
    ...new Set(facts.events.filter((event) => event.type === type).map((event) => event.entity_id)),
  ];
  const created = ids('task.created').filter((id) => tasks.has(id));
  const reported = ids('task.run_finished');
  const failed = ids('task.failed');
  const blocked = ids('task.blocked');
  const scheduled = facts.events.filter((event) => event.type === 'schedule.task_created').length;
  const title = (id: string): string => oneLine(tasks.get(id)?.title ?? '', 120);
  const reportLines = reported.map((id) => {
    const report = tasks.get(id)?.report_path;
    return `${id} ${title(id)}${report ? ` — ${report}` : ''}`;
  });
  const reasonLines = (list: string[], field: 'failure_reason' | 'blocked_reason'): string[] =>
    list.map((id) => `${id} ${title(id)}: ${oneLine(String(tasks.get(id)?.[field] ?? 'no reason recorded'), 240)}`);
  return (
    frontMatter({
      kind: `${period.kind}_report`,
      period: period.key,
      period_start: period.start.toISOString(),
      period_end: period.end.toISOString(),
    }) +
    `# ${REPORT_TITLES[period.kind]}\n\n` +
    `Period ${period.key} (${facts.zone_name} time), from ${period.start.toISOString()} to ${period.end.toISOString()}.\n\n` +
    `## Summary\n\n` +
    bullets([
      `Tasks created: ${created.length}`,
      `Tasks reported: ${reported.length}`,
      `Tasks failed: ${failed.length}`,
      `Tasks blocked: ${blocked.length}`,
      `Tasks created by schedules: ${scheduled}`,
      `Spend: $${facts.spend_usd.toFixed(2)}`,
    ]) +
    `\n\n## Reports\n\n${bullets(reportLines)}\n\n` +
    `## Failures\n\n${bullets(reasonLines(failed, 'failure_reason'))}\n\n` +
    `## Blocked\n\n${bullets(reasonLines(blocked, 'blocked_reason'))}\n\n` +
    `## Spend\n\n$${facts.spend_usd.toFixed(2)} spent in this period.\n`
  );
}
