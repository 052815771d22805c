import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useCallback, useEffect, useId, useRef } from 'preact/hooks';
import { X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { IconButton, classes } from './buttons';
import { outsidePress, useEscapeKey } from './dismiss';
import { useFocusTrap } from './focus-trap';
import { LayerNotice } from './notice-context';

export interface ModalProps {
  title: string;
  onClose: () => void;
  t: Translate;
  wide?: boolean;
  children?: ComponentChildren;
  className?: string;
  /** While true (a save in flight) nothing dismisses the dialog: not the close button, Escape or the overlay. */
  locked?: boolean;
}

/**
 * A dialog over the whole window, placed at the end of the document body. The overlay, the close button
 * and Escape close it unless it is locked; the page behind it does not scroll while it is open. Focus
 * moves into it, stays in it and returns to the opener; the shell's error shows inside it.
 */
export function Modal({ title, onClose, t, wide, children, className, locked = false }: ModalProps) {
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    if (!locked) onClose();
  }, [locked, onClose]);

  useEscapeKey(close);
  useFocusTrap(panelRef);

  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);

  return createPortal(
    <div class="modal-layer" {...outsidePress(close)}>
      <div
        ref={panelRef}
        class={classes('modal-panel', wide && 'wide-modal', className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <header class="modal-head">
          <h2 id={titleId}>{title}</h2>
          <IconButton label={t('task.close')} icon={X} onClick={close} disabled={locked} />
        </header>
        <LayerNotice />
        {children}
      </div>
    </div>,
    document.body,
  );
}
