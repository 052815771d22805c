import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useRef } from 'preact/hooks';
import { outsidePress, useEscapeKey } from '../../widgets/dismiss';
import { useFocusTrap } from '../../widgets/focus-trap';
import { LayerNotice } from '../../widgets/notice-context';

/** A dialog over the drawer takes Escape for itself. */
const dialogIsOpen = () => document.querySelector('.modal-layer') !== null;

export interface DrawerLayerProps {
  /** The drawer's name for assistive technology: the record's title. */
  label: string;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * The dimmed layer that holds a drawer at the window's right edge, at the end of the body and below any
 * dialog. A press that starts and ends on the layer itself closes it, and so does Escape unless a
 * dialog is open over it (the dialog takes that Escape). Focus moves into the drawer, stays in it and
 * returns to the opener when it closes.
 */
export function DrawerLayer({ label, onClose, children }: DrawerLayerProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  useEscapeKey(onClose, dialogIsOpen);
  useFocusTrap(panelRef);

  return createPortal(
    <div class="drawer-layer" data-testid="drawer-layer" {...outsidePress(onClose)}>
      <div ref={panelRef} class="drawer" role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        <LayerNotice />
        {children}
      </div>
    </div>,
    document.body,
  );
}
