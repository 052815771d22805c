import { useMemo, useState } from 'preact/hooks';
import { ListFilter } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { formatDateTime } from '../../format/dates';
import type { WorkspaceEvent } from '../../model/types';
import { Pagination } from '../../widgets/display';
import { SearchBox } from '../../widgets/SearchBox';
import { eventSearchText, eventSummaryText, eventTypeLabel, type EntityTitles } from './event-text';
import { usePage } from './usePage';

export interface EventListProps {
  events: readonly WorkspaceEvent[];
  t: Translate;
  /** Records named by title rather than id. */
  titles?: EntityTitles;
  /** Inside the activity panel: a compact head. */
  embedded?: boolean;
  /** 8 a page with a pager; otherwise every matching event. */
  paged?: boolean;
}

/** The workspace's event feed in the current language, with a filter. */
export function EventList({ events, t, titles, embedded, paged }: EventListProps) {
  const [filter, setFilter] = useState('');
  // The searched texts depend only on the events and the language, not on each keystroke.
  const searchTexts = useMemo(
    () => events.map((event) => eventSearchText(event, t, titles)),
    [events, t, titles],
  );
  const needle = filter.toLowerCase();
  const matching = useMemo(
    () => (needle ? events.filter((_, index) => searchTexts[index].includes(needle)) : events),
    [events, searchTexts, needle],
  );
  const page = usePage(matching, filter);
  const shown = paged ? page.items : matching;

  return (
    <section class="event-list">
      <div class={embedded ? 'activity-filter' : 'section-head'}>
        <h2>{t('events.title')}</h2>
        <SearchBox
          small
          icon={ListFilter}
          value={filter}
          onChange={setFilter}
          placeholder={t('events.filter')}
          testId="event-filter"
        />
      </div>
      {shown.length === 0 ? (
        <p class="muted">{t('events.empty')}</p>
      ) : (
        shown.map((event, index) => (
          <div class="event-row" key={`${event.timestamp ?? event.file}-${index}`} data-testid="event-row">
            <span class="muted">{event.timestamp ? formatDateTime(event.timestamp, t) : event.file}</span>
            <strong>{event.type ? eventTypeLabel(event.type, t) : t('events.raw')}</strong>
            <span>{eventSummaryText(event, t, titles)}</span>
          </div>
        ))
      )}
      {paged && (
        <Pagination
          page={page.page}
          pageCount={page.pageCount}
          total={matching.length}
          onPage={page.setPage}
          t={t}
        />
      )}
    </section>
  );
}
