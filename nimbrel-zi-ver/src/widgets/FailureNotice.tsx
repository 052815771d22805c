import { useEffect, useRef } from 'preact/hooks';
import { ShieldAlert, X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import type { FailureText } from '../format/service-failure';
import { IconButton } from './buttons';

export interface FailureNoticeProps {
  text: FailureText;
  t: Translate;
  /** Shown as a close button when the notice can be dismissed. */
  onDismiss?: () => void;
  className?: string;
  testId?: string;
  /** Scrolled into view when it appears (inside a dialog that scrolls). */
  reveal?: boolean;
}

/**
 * A failure in words: the sentence, then the service's own text in smaller print. It is announced when it
 * appears; it stays mounted while the same failure is shown, so it is announced once.
 */
export function FailureNotice({ text, t, onDismiss, className, testId, reveal }: FailureNoticeProps) {
  const noticeRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (reveal) noticeRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [reveal]);
  return (
    <div
      ref={noticeRef}
      class={`notice error failure-notice ${className ?? ''}`.trim()}
      role="alert"
      data-testid={testId}
    >
      <ShieldAlert size={16} aria-hidden="true" />
      <span class="failure-text">
        <span>{text.sentence}</span>
        {text.detail !== null && <small class="failure-detail">{text.detail}</small>}
      </span>
      {onDismiss && <IconButton label={t('notice.dismiss')} icon={X} onClick={onDismiss} className="ghost" />}
    </div>
  );
}
