import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useRef } from 'preact/hooks';
import { outsidePress, useEscapeKey } from '../../widgets/dismiss';
import { useFocusTrap } from '../../widgets/focus-trap';
import { LayerNotice } from '../../widgets/notice-context';
import { useFocusKeeper } from './useFocusKeeper';

/** A dialog over the drawer takes Escape for itself. */
const dialogIsOpen = () => document.querySelector('.modal-layer') !== null;

export interface DrawerLayerProps {
  /** The drawer's name for assistive technology: the record's title. */
  label: string;
  onClose: () => void;
  /** Where focus returns on closing when the opener is gone: the record's card as it is now. */
  returnTo?: () => HTMLElement | null;
  children: ComponentChildren;
}

/**
 * The dimmed layer that holds a drawer at the window's right edge, at the end of the body and below any
 * dialog. A press that starts and ends on the layer itself closes it, and so does Escape unless a
 * dialog is open over it (the dialog takes that Escape). Focus moves into the drawer, stays in it and
 * returns to the opener when it closes.
 */
export function DrawerLayer({ label, onClose, returnTo, children }: DrawerLayerProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  useEscapeKey(onClose, dialogIsOpen);
  useFocusTrap(panelRef, returnTo);
  useFocusKeeper(panelRef);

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
