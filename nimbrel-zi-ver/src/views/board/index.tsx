import { useCallback, useMemo, useRef, useState } from 'preact/hooks';
import { ChevronLeft, ChevronRight, Sparkles } from 'lucide-preact';
import { api } from '../../api/client';
import { fieldLabel, employeeLabel, productLabel, statusLabel } from '../../format/labels';
import { actionKey } from '../../model/actions';
import { EMPTY_FILTERS, hasActiveFilters } from '../../model/board-filter';
import type { ViewProps } from '../../shell/view-props';
import { IconButton, classes } from '../../widgets/buttons';
import { SelectField } from '../../widgets/fields';
import { SearchBox } from '../../widgets/SearchBox';
import { WorkDrawers } from '../drawers/WorkDrawers';
import { IdeaModal } from '../idea/IdeaModal';
import { BoardLane } from './BoardLane';
import { LANES, boardSchedules, pendingConfirmationTaskIds, tasksByLane } from './lanes';
import { useBoardScroll } from './useBoardScroll';
import { useKnownIds } from './entering';

const NO_SCHEDULES: never[] = [];

/** The work board: search and filters, nine status lanes, the idea dialog and the drawers. */
export function WorkBoard({ data, actions, language }: ViewProps) {
  const { snapshot, filteredTasks, query, filters, pendingAction, pendingSpecTaskIds } = data;
  const { t } = language;
  const { run, setSelectedTaskId, setSelectedScheduleId, setFilters, setQuery } = actions;
  const [ideaOpen, setIdeaOpen] = useState(false);
  const strip = useRef<HTMLDivElement>(null);
  const scroll = useBoardScroll(strip, filteredTasks.length);

  const lanes = useMemo(() => tasksByLane(filteredTasks), [filteredTasks]);
  const schedules = useMemo(() => boardSchedules(snapshot.schedules), [snapshot.schedules]);
  const pendingConfirmations = useMemo(
    () => pendingConfirmationTaskIds(snapshot.confirmations),
    [snapshot.confirmations],
  );
  const knownIds = useKnownIds(snapshot.tasks, snapshot.schedules);
  const names = useMemo(
    () => ({ employees: snapshot.employees, products: snapshot.products }),
    [snapshot.employees, snapshot.products],
  );

  const selectTask = useCallback(
    (id: string) => {
      setSelectedScheduleId(null);
      setSelectedTaskId(id);
    },
    [setSelectedTaskId, setSelectedScheduleId],
  );
  const selectSchedule = useCallback(
    (id: string) => {
      setSelectedTaskId(null);
      setSelectedScheduleId(id);
    },
    [setSelectedTaskId, setSelectedScheduleId],
  );
  const closeDrawers = useCallback(() => {
    setSelectedTaskId(null);
    setSelectedScheduleId(null);
  }, [setSelectedTaskId, setSelectedScheduleId]);
  const runSpec = useCallback(
    (id: string) => void run(() => api.taskAction(id, 'spec'), actionKey('task', id, 'spec')),
    [run],
  );
  const openIdea = useCallback(() => setIdeaOpen(true), []);

  const drawerOpen = data.selectedTask !== null || data.selectedSchedule !== null;
  const filterField = (
    name: 'assignee' | 'product' | 'status',
    field: string,
    options: string[],
    label?: (v: string) => string,
  ) => (
    <SelectField
      compact
      label={fieldLabel(field, t)}
      // The caption stays visible in the closed select: "Product: Any", not three bare "Any".
      emptyLabel={`${fieldLabel(field, t)}${t('punctuation.colon')}${t('filter.any')}`}
      value={filters[name]}
      options={['', ...options]}
      optionLabel={label}
      onChange={(value) => setFilters({ ...filters, [name]: value })}
      t={t}
      testId={`filter-${name}`}
    />
  );

  return (
    <section
      class={classes('board-layout', drawerOpen && 'has-drawer')}
      onClick={(event) => drawerOpen && event.target === event.currentTarget && closeDrawers()}
    >
      <div class="toolbar">
        <SearchBox value={query} onChange={setQuery} placeholder={t('board.search')} testId="board-search" />
        <div class="filters">
          {filterField(
            'assignee',
            'assignee_employee_id',
            snapshot.employees.map((employee) => employee.id),
            (id) => employeeLabel(snapshot, id, t),
          )}
          {filterField(
            'product',
            'product_id',
            snapshot.products.map((product) => product.id),
            (id) => productLabel(snapshot, id, t),
          )}
          {filterField('status', 'status', [...LANES], (word) => statusLabel(word, t))}
        </div>
        <button type="button" class="primary" onClick={openIdea} data-testid="new-idea">
          <Sparkles size={16} aria-hidden="true" />
          {t('board.newIdea')}
        </button>
      </div>
      <p class="board-summary" data-testid="board-summary">
        <span>
          {t('board.total')}: <b>{snapshot.tasks.length}</b>
        </span>
        <span>
          {t('board.visible')}: <b>{filteredTasks.length}</b>
        </span>
        {hasActiveFilters(query, filters) && (
          <button
            type="button"
            class="link-button"
            onClick={() => {
              setQuery('');
              setFilters(EMPTY_FILTERS);
            }}
          >
            {t('board.clearFilters')}
          </button>
        )}
      </p>
      {ideaOpen && (
        <IdeaModal
          snapshot={snapshot}
          t={t}
          run={run}
          setPendingSpecTaskIds={actions.setPendingSpecTaskIds}
          onClose={() => setIdeaOpen(false)}
        />
      )}
      <div class={classes('kanban-shell', scroll.left && 'show-left', scroll.right && 'show-right')}>
        <span class="kanban-fade left" aria-hidden="true" />
        <span class="kanban-fade right" aria-hidden="true" />
        {scroll.left && (
          <IconButton
            className="board-scroll-button left"
            label={t('board.scrollLeft')}
            icon={ChevronLeft}
            onClick={() => scroll.scrollBy(-1)}
          />
        )}
        {scroll.right && (
          <IconButton
            className="board-scroll-button right"
            label={t('board.scrollRight')}
            icon={ChevronRight}
            onClick={() => scroll.scrollBy(1)}
          />
        )}
        <div class="kanban" ref={strip}>
          {LANES.map((status) => (
            <BoardLane
              key={status}
              status={status}
              tasks={lanes.get(status) ?? []}
              schedules={status === 'assigned' ? schedules : NO_SCHEDULES}
              names={names}
              knownIds={knownIds}
              t={t}
              selectedTaskId={data.selectedTask?.id ?? null}
              selectedScheduleId={data.selectedSchedule?.id ?? null}
              pendingConfirmations={pendingConfirmations}
              pendingAction={pendingAction}
              pendingSpecTaskIds={pendingSpecTaskIds}
              runtimePaused={snapshot.runtime?.paused === true}
              onSelectTask={selectTask}
              onSelectSchedule={selectSchedule}
              onSpec={runSpec}
              onNewIdea={openIdea}
            />
          ))}
        </div>
      </div>
      {drawerOpen && (
        <WorkDrawers
          data={data}
          actions={actions}
          t={t}
          onClose={closeDrawers}
          onSelectSchedule={selectSchedule}
        />
      )}
    </section>
  );
}
