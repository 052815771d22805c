import type { Translate } from 'src/i18n';
import type { FailureText } from '../format/service-failure';
import { FailureNotice } from '../widgets/FailureNotice';

/** The shell's one error notice, which the person can dismiss. */
export function ErrorNotice({
  text,
  t,
  onDismiss,
}: {
  text: FailureText;
  t: Translate;
  onDismiss: () => void;
}) {
  return <FailureNotice text={text} t={t} onDismiss={onDismiss} testId="error-notice" />;
}
