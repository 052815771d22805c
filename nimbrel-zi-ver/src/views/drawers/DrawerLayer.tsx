import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useEffect } from 'preact/hooks';

/**
 * The dimmed layer that holds a drawer at the window's right edge, at the end of the body and below any
 * dialog. A press that starts and ends on the layer itself closes it, and so does Escape unless a
 * dialog is open over it (the dialog takes that Escape).
 */
export function DrawerLayer({ onClose, children }: { onClose: () => void; children: ComponentChildren }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !document.querySelector('.modal-layer')) onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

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
    <div class="drawer-layer" data-testid="drawer-layer" onPointerDown={onPressStart} onClick={onPressEnd}>
      <aside class="drawer">{children}</aside>
    </div>,
    document.body,
  );
}
