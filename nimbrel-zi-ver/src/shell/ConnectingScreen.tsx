import { RefreshCw } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { describeFailure } from '../format/service-failure';
import { ActionButton } from '../widgets/buttons';
import { EmptyState } from '../widgets/display';
import { FailureNotice } from '../widgets/FailureNotice';

export interface ConnectingScreenProps {
  failure: unknown;
  attempting: boolean;
  onRetry: () => void;
  t: Translate;
}

/**
 * Until the first load succeeds: what is happening, and after a failure what failed and a Retry button
 * (the load is also tried again on its own, with a growing wait).
 */
export function ConnectingScreen({ failure, attempting, onRetry, t }: ConnectingScreenProps) {
  const failed = failure !== null && failure !== undefined;
  return (
    <main class="main connecting">
      <EmptyState title={t('app.connecting')} detail={failed ? t('connect.retrying') : t('app.loading')} />
      {failed && (
        <div class="connect-failure">
          <FailureNotice text={describeFailure(failure, t)} t={t} testId="connect-failure" />
          <ActionButton loading={attempting} onClick={onRetry} testId="connect-retry">
            <RefreshCw size={16} aria-hidden="true" />
            {t('connect.retry')}
          </ActionButton>
        </div>
      )}
    </main>
  );
}
