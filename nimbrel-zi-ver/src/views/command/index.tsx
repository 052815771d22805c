import { useMemo, useRef, useState } from 'preact/hooks';
import type { MessageKey } from 'src/i18n';
import { countOf } from '../../model/snapshot';
import type { ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { classes } from '../../widgets/buttons';
import { MetricCard, type Tone } from '../../widgets/display';
import { ReviewList } from '../review/ReviewList';
import { ScheduleList } from '../schedules/ScheduleList';
import { ConfirmationList } from './ConfirmationList';
import { entityTitles } from './event-text';
import { EventList } from './EventList';

export interface CommandCentreProps {
  data: Pick<ViewData, 'snapshot' | 'pendingAction'>;
  actions: Pick<ViewActions, 'run' | 'openDocument'>;
  language: Pick<ViewLanguage, 't'>;
}

type ActivityTab = 'confirmations' | 'events' | 'schedules';

/** Counters that open an activity tab when pressed. */
const METRIC_TABS: Partial<Record<MessageKey, ActivityTab>> = {
  'metric.confirmations': 'confirmations',
  'metric.schedules': 'schedules',
};

/**
 * The overview: eight counters (Confirmations and Schedules open their lists), the reports waiting for
 * review, then the pending confirmations, the event feed and the schedules.
 */
export function CommandCentre({ data, actions, language }: CommandCentreProps) {
  const { snapshot, pendingAction } = data;
  const { t } = language;
  const [tab, setTab] = useState<ActivityTab>('confirmations');
  const activity = useRef<HTMLElement>(null);
  const titles = useMemo(() => entityTitles(snapshot, t), [snapshot, t]);
  const openTab = (next: ActivityTab) => {
    setTab(next);
    activity.current?.scrollIntoView({ block: 'nearest' });
  };
  const pending = useMemo(
    () => snapshot.confirmations.filter((item) => item.status === 'pending'),
    [snapshot.confirmations],
  );
  const assigned = snapshot.tasks.filter((task) => task.status === 'assigned').length;
  const running = countOf(snapshot, 'running_tasks');
  const metrics: [MessageKey, number, Tone?][] = [
    ['metric.running', running, running > 0 ? 'ok' : undefined],
    ['metric.assigned', assigned],
    ['metric.confirmations', pending.length, pending.length > 0 ? 'warn' : undefined],
    ['metric.schedules', countOf(snapshot, 'active_schedules')],
    ['metric.tasks', snapshot.tasks.length],
    ['metric.products', countOf(snapshot, 'active_products')],
    ['metric.employees', countOf(snapshot, 'active_employees')],
    ['metric.reports', countOf(snapshot, 'reports')],
  ];
  const tabs: [ActivityTab, MessageKey, number][] = [
    ['confirmations', 'confirm.title', pending.length],
    ['events', 'events.title', snapshot.events.length],
    ['schedules', 'schedules.title', snapshot.schedules.filter((item) => item.status !== 'archived').length],
  ];

  return (
    <section class="stack command-layout">
      <div class="metric-grid">
        {metrics.map(([key, value, tone]) => {
          const target = METRIC_TABS[key];
          const card = <MetricCard key={key} label={t(key)} value={value} tone={tone} />;
          return target ? (
            <button
              type="button"
              key={key}
              class="metric-link"
              data-testid={`metric-${target}`}
              onClick={() => openTab(target)}
            >
              {card}
            </button>
          ) : (
            card
          );
        })}
      </div>
      <ReviewList snapshot={snapshot} openDocument={actions.openDocument} t={t} />
      <section class="panel command-activity-panel" ref={activity}>
        <div class="activity-head">
          <div class="activity-tabs" role="tablist" aria-label={t('command.activity')}>
            {tabs.map(([id, key, count]) => (
              <button
                type="button"
                role="tab"
                key={id}
                class={classes(tab === id && 'active')}
                aria-selected={tab === id}
                onClick={() => setTab(id)}
              >
                {t(key)}
                <span class="badge">{count}</span>
              </button>
            ))}
          </div>
        </div>
        {tab === 'confirmations' ? (
          <ConfirmationList
            confirmations={pending}
            snapshot={snapshot}
            run={actions.run}
            pendingAction={pendingAction}
            t={t}
          />
        ) : tab === 'events' ? (
          <EventList events={snapshot.events} t={t} titles={titles} embedded paged />
        ) : (
          <ScheduleList
            schedules={snapshot.schedules}
            version={snapshot.entity_versions?.schedules}
            run={actions.run}
            pendingAction={pendingAction}
            t={t}
          />
        )}
      </section>
    </section>
  );
}
