import type { Translate } from 'src/i18n';
import type { Task } from '../../model/types';
import { Spinner } from '../../widgets/buttons';
import { StopReason } from './StopReason';

/** Where the idea's spec stands: the CEO is writing it, or its last attempt failed and why. */
export function SpecStatus({ task, t }: { task: Pick<Task, 'spec_pending' | 'spec_error'>; t: Translate }) {
  if (task.spec_pending) {
    return (
      <p class="spec-progress" role="status" data-testid="spec-progress">
        <Spinner />
        {t('spec.writing')}
      </p>
    );
  }
  if (!task.spec_error) return null;
  return <StopReason title={t('spec.failed')} text={task.spec_error} tone="warn" t={t} />;
}
