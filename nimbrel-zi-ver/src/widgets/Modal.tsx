import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useEffect, useId } from 'preact/hooks';
import { X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { IconButton, classes } from './buttons';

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

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);

  // Only a press that starts and ends on the overlay closes the dialog: a text selection dragged out of
  // the panel ends with a click on the overlay, and must not throw away what was typed. Where the press
  // started is kept on the overlay element itself.
  const onPressStart = (event: PointerEvent) => {
    const layer = event.currentTarget as HTMLElement;
    layer.dataset.pressed = String(event.target === layer);
  };
  const onPressEnd = (event: MouseEvent) => {
    const layer = event.currentTarget as HTMLElement;
    if (layer.dataset.pressed === 'true' && event.target === layer) onClose();
    delete layer.dataset.pressed;
  };

  return createPortal(
    <div class="modal-layer" onPointerDown={onPressStart} onClick={onPressEnd}>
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
