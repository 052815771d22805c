import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { outsidePress, useEscapeKey } from '../../widgets/dismiss';

/** A dialog over the drawer takes Escape for itself. */
const dialogIsOpen = () => document.querySelector('.modal-layer') !== null;

/**
 * The dimmed layer that holds a drawer at the window's right edge, at the end of the body and below any
 * dialog. A press that starts and ends on the layer itself closes it, and so does Escape unless a
 * dialog is open over it (the dialog takes that Escape).
 */
export function DrawerLayer({ onClose, children }: { onClose: () => void; children: ComponentChildren }) {
  useEscapeKey(onClose, dialogIsOpen);

  return createPortal(
    <div class="drawer-layer" data-testid="drawer-layer" {...outsidePress(onClose)}>
      <aside class="drawer">{children}</aside>
    </div>,
    document.body,
  );
}
