import { useMemo, useState } from 'preact/hooks';
import { api } from '../../api/client';
import { formatDateTime } from '../../format/dates';
import { groupMemory, memoryCardExcerpt, memoryCardTitle } from '../../format/documents';
import { employeeLabel, entityLabel, memoryKindLabel, productLabel } from '../../format/labels';
import { shortPath, shortTaskId } from '../../format/text';
import { RequestTickets } from '../../shell/request-tickets';
import type { MemoryFilter, ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { EmptyState } from '../../widgets/display';
import { SelectField } from '../../widgets/fields';
import { SearchBox } from '../../widgets/SearchBox';
import { TabStrip } from '../../widgets/TabStrip';
import { OpenDocument } from '../OpenDocument';
import { BrainPanel } from './BrainPanel';
import { filterMemory } from './memory-filter';

export interface MemoryCenterProps {
  data: Pick<ViewData, 'snapshot' | 'memoryFilter' | 'openedDocument'>;
  actions: Pick<ViewActions, 'setMemoryFilter' | 'setOpenedDocument' | 'openDocumentWithRunner'>;
  language: Pick<ViewLanguage, 't'>;
}

type MemoryTab = 'memory' | 'brain';

/** Memory entries grouped by task, with a filter; and the brain's pages and records. */
export function MemoryCenter({ data, actions, language: { t } }: MemoryCenterProps) {
  const { snapshot, memoryFilter: filter } = data;
  const [tab, setTab] = useState<MemoryTab>('memory');
  const groups = useMemo(() => groupMemory(snapshot.memory), [snapshot.memory]);
  const shown = useMemo(() => filterMemory(groups, filter), [groups, filter]);
  const pages = snapshot.brain?.pages.length ?? 0;
  const set = (change: Partial<MemoryFilter>) => actions.setMemoryFilter({ ...filter, ...change });

  // The brain opens its documents directly: no busy mark, no reload, nothing shown on failure. Only
  // the page asked for last is shown.
  const [tickets] = useState(() => new RequestTickets());
  const openBrainDocument = (path: string) => {
    const wanted = tickets.take();
    api.brainDocument(path).then(
      (document) => wanted() && actions.setOpenedDocument(document),
      () => undefined,
    );
  };

  return (
    <div class="stack">
      <section class="panel">
        <div class="memory-center-head">
          <TabStrip
            label={t('memory.title')}
            tabs={[
              ['memory', t('memory.tabMemory')],
              ['brain', t('memory.tabBrain')],
            ]}
            selected={tab}
            onSelect={setTab}
            compact
          />
          <span class="badge" data-testid="memory-count">
            {tab === 'memory' ? `${shown.length}/${groups.length}` : `${pages}/${pages}`}
          </span>
        </div>
        {tab === 'memory' && (
          <div class="memory-toolbar">
            <SearchBox
              small
              value={filter.query}
              placeholder={t('memory.search')}
              onChange={(query) => set({ query })}
              testId="memory-search"
            />
            <SelectField
              label={t('field.product_id')}
              value={filter.product}
              options={['', ...snapshot.products.map((product) => product.id)]}
              optionLabel={(id) => productLabel(snapshot, id, t)}
              onChange={(product) => set({ product })}
              t={t}
              compact
            />
            <SelectField
              label={t('field.assignee_employee_id')}
              value={filter.employee}
              options={['', ...snapshot.employees.map((employee) => employee.id)]}
              optionLabel={(id) => employeeLabel(snapshot, id, t)}
              onChange={(employee) => set({ employee })}
              t={t}
              compact
            />
          </div>
        )}
      </section>
      {tab === 'brain' ? (
        <BrainPanel snapshot={snapshot} open={openBrainDocument} t={t} />
      ) : shown.length === 0 ? (
        <EmptyState title={t('memory.empty')} detail={t('memory.emptyDetail')} />
      ) : (
        <section class="panel memory-group">
          <div class="memory-grid">
            {shown.map((group) => (
              <button
                key={group.key}
                type="button"
                class="memory-card"
                onClick={() => actions.openDocumentWithRunner(group.path)}
              >
                <span class="memory-tags">
                  {group.kinds.slice(0, 2).map((kind) => (
                    <span key={kind} class="badge soft">
                      {memoryKindLabel(kind, t)}
                    </span>
                  ))}
                  {group.entityIds.map((id) => (
                    <span key={id} class="badge">
                      {entityLabel(snapshot, id, t)}
                    </span>
                  ))}
                </span>
                <strong>{memoryCardTitle(group, snapshot, t)}</strong>
                <p class="clamp-5">{memoryCardExcerpt(group, t)}</p>
                <small>
                  <span>{formatDateTime(group.updated_at, t)}</span>
                  {group.task_id && <span>{shortTaskId(group.task_id)}</span>}
                  <span>{shortPath(group.path)}</span>
                </small>
              </button>
            ))}
          </div>
        </section>
      )}
      <OpenDocument document={data.openedDocument} onChange={actions.setOpenedDocument} t={t} />
    </div>
  );
}
