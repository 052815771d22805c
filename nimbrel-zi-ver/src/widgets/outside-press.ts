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
