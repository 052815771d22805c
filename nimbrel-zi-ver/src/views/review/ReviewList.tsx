import { useId, useMemo } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { formatDateTime } from '../../format/dates';
import type { Snapshot } from '../../model/types';
import { reportsToReview } from './review';
import { useSeenAt } from './useSeenAt';

export interface ReviewListProps {
  snapshot: Pick<Snapshot, 'reports' | 'tasks'>;
  openDocument: (path: string) => void;
  t: Translate;
}

/** The reports written since the person last looked, each opening its report. */
export function ReviewList({ snapshot, openDocument, t }: ReviewListProps) {
  const [seenAt, markSeen] = useSeenAt();
  const items = useMemo(() => reportsToReview(snapshot, seenAt), [snapshot, seenAt]);
  const titleId = useId();
  return (
    <section class="panel review-panel" aria-labelledby={titleId} data-testid="review-list">
      <div class="panel-head">
        <h2 id={titleId}>
          {t('review.title')} <span class="badge">{items.length}</span>
        </h2>
        {items.length > 0 && (
          <button type="button" class="link-button" onClick={markSeen}>
            {t('review.markSeen')}
          </button>
        )}
      </div>
      {items.length === 0 ? (
        <p class="muted">{t('review.empty')}</p>
      ) : (
        <div class="review-list">
          {items.map(({ report, title }) => (
            <button type="button" key={report.path} onClick={() => openDocument(report.path)}>
              <strong>{title}</strong>
              <small class="muted">{formatDateTime(report.updated_at, t)}</small>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
