import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useEffect, useId } from 'preact/hooks';
import { X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { IconButton, classes } from './buttons';
import { outsidePress, useEscapeKey } from './dismiss';

export interface ModalProps {
  title: string;
  onClose: () => void;
  t: Translate;
  wide?: boolean;
  children?: ComponentChildren;
  className?: string;
}

/**
 * A dialog over the whole window, placed at the end of the document body. The overlay, the close button
 * and Escape close it; the page behind it does not scroll while it is open.
 */
export function Modal({ title, onClose, t, wide, children, className }: ModalProps) {
  const titleId = useId();

  useEscapeKey(onClose);

  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);

  return createPortal(
    <div class="modal-layer" {...outsidePress(onClose)}>
      <div
        class={classes('modal-panel', wide && 'wide-modal', className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <header class="modal-head">
          <h2 id={titleId}>{title}</h2>
          <IconButton label={t('task.close')} icon={X} onClick={onClose} />
        </header>
        {children}
      </div>
    </div>,
    document.body,
  );
}
