import { useLayoutEffect } from 'preact/hooks';

/**
 * Handlers for an overlay that closes on a press outside its panel. Only a press that starts and ends
 * on the overlay itself counts: a text selection dragged out of the panel ends with a click on the
 * overlay, and must not throw away what was typed. Where the press started is kept on the overlay
 * element itself.
 */
export function outsidePress(onClose: () => void) {
  return {
    onPointerDown(event: PointerEvent) {
      const layer = event.currentTarget as HTMLElement;
      layer.dataset.pressed = String(event.target === layer);
    },
    onClick(event: MouseEvent) {
      const layer = event.currentTarget as HTMLElement;
      if (layer.dataset.pressed === 'true' && event.target === layer) onClose();
      delete layer.dataset.pressed;
    },
  };
}

const never = () => false;

/** Chromium reports key code 229 for keys an input method takes, even where `isComposing` is false. */
function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

/**
 * Calls `onEscape` when Escape is pressed anywhere in the document, unless `ignore` says otherwise at
 * that moment. An Escape that ends an input method's composition (CJK text) belongs to the input
 * method, and never closes anything. The listener is attached before the overlay is painted (a layout effect, not a
 * deferred one), so an Escape pressed as soon as the overlay shows is never lost.
 */
export function useEscapeKey(onEscape: () => void, ignore: () => boolean = never): void {
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !isComposing(event) && !ignore()) onEscape();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onEscape, ignore]);
}
