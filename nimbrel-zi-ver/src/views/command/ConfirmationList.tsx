import type { Translate } from 'src/i18n';
import type { Confirmation, Snapshot } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { Pagination } from '../../widgets/display';
import { ConfirmationItem } from './ConfirmationItem';
import { usePage } from './usePage';

export interface ConfirmationListProps {
  confirmations: readonly Confirmation[];
  snapshot: Pick<Snapshot, 'tasks' | 'employees'>;
  run: RunAction;
  pendingAction: string | null;
  t: Translate;
}

/** Pending confirmations, 8 a page, each approved or rejected through the runner. */
export function ConfirmationList({ confirmations, snapshot, run, pendingAction, t }: ConfirmationListProps) {
  const page = usePage(confirmations);
  if (confirmations.length === 0) return <p class="muted">{t('confirm.empty')}</p>;
  return (
    <>
      <div class="list">
        {page.items.map((item) => (
          <ConfirmationItem
            key={item.id}
            confirmation={item}
            snapshot={snapshot}
            run={run}
            pendingAction={pendingAction}
            t={t}
          />
        ))}
      </div>
      <Pagination
        page={page.page}
        pageCount={page.pageCount}
        total={confirmations.length}
        onPage={page.setPage}
        t={t}
      />
    </>
  );
}
