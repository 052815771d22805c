import type { Translate } from 'src/i18n';
import { formatDateTime } from '../../format/dates';
import { brainPageExcerpt, brainPageTitle, docTitle } from '../../format/documents';
import { brainKindLabel, employeeLabel, productLabel } from '../../format/labels';
import { shortPath } from '../../format/text';
import type { BrainRecordRef, Snapshot } from '../../model/types';
import { MetricCard, MutedNote } from '../../widgets/display';

export interface BrainPanelProps {
  snapshot: Snapshot;
  open: (path: string) => void;
  t: Translate;
}

/** The brain as the service last summarised it; this view never starts a lint. */
export function BrainPanel({ snapshot, open, t }: BrainPanelProps) {
  const brain = snapshot.brain;
  const pages = brain?.pages ?? [];
  const packs = brain?.recent_context_packs ?? [];
  const patches = brain?.recent_patches ?? [];
  const lint = brain?.lint_status?.status || 'unknown';

  const records = (items: readonly BrainRecordRef[], title: (item: BrainRecordRef) => string) => (
    <div class="related-memory-list">
      {items.map((item) => (
        <button key={item.path} type="button" onClick={() => open(item.path)}>
          <small>{formatDateTime(item.updated_at, t)}</small>
          <span>{title(item)}</span>
        </button>
      ))}
    </div>
  );

  return (
    <div class="brain-layout">
      <section class="panel brain-summary">
        <div class="panel-head">
          <h2>{t('brain.title')}</h2>
          <span class={lint === 'ok' ? 'badge ok' : 'badge warn'} data-testid="brain-lint">
            {lint}
          </span>
        </div>
        <div class="metric-grid">
          <MetricCard label={t('brain.pages')} value={pages.length} />
          <MetricCard label={t('brain.patches')} value={patches.length} />
          <MetricCard label={t('brain.contextPacks')} value={packs.length} />
        </div>
      </section>
      <section class="panel memory-group">
        <div class="panel-head">
          <h2>{t('brain.pages')}</h2>
          <span class="badge">{pages.length}</span>
        </div>
        {pages.length === 0 && <MutedNote text={t('brain.empty')} />}
        <div class="memory-grid">
          {pages.map((page) => (
            <button
              key={page.path}
              type="button"
              class="memory-card brain-card"
              onClick={() => open(page.path)}
            >
              <span class="memory-tags">
                <span class="badge soft">{brainKindLabel(page.kind, t)}</span>
                {page.product_id && <span class="badge">{productLabel(snapshot, page.product_id, t)}</span>}
                {page.employee_id && (
                  <span class="badge">{employeeLabel(snapshot, page.employee_id, t)}</span>
                )}
              </span>
              <strong>{brainPageTitle(page, snapshot, t)}</strong>
              <p class="clamp-6">{brainPageExcerpt(page) || shortPath(page.path)}</p>
              <small>
                <span>{formatDateTime(page.updated_at, t)}</span>
                <span>{`${page.source_count} ${t(page.source_count === 1 ? 'brain.source' : 'brain.sources')}`}</span>
                {page.confidence && <span>{page.confidence}</span>}
              </small>
            </button>
          ))}
        </div>
      </section>
      <section class="panel brain-related">
        <h2>{t('brain.contextPacks')}</h2>
        {packs.length === 0 ? (
          <MutedNote text={t('brain.noContextPacks')} />
        ) : (
          records(packs, (item) => docTitle(item.title, item.path, t))
        )}
        <h2>{t('brain.patches')}</h2>
        {patches.length === 0 ? (
          <MutedNote text={t('brain.noPatches')} />
        ) : (
          records(patches, (item) => item.title)
        )}
      </section>
    </div>
  );
}
