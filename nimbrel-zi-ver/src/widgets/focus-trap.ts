import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');
const FORM_CONTROL =
  'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';

function focusables(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.tabIndex >= 0);
}

/** Only the layer painted last holds the keyboard; a drawer under a dialog leaves Tab to the dialog. */
function isTopmost(panel: HTMLElement): boolean {
  const layers = document.querySelectorAll('[aria-modal="true"]');
  return layers[layers.length - 1] === panel;
}

/** Keeps Tab and Shift+Tab inside the panel, wrapping at either end. */
function wrapTab(panel: HTMLElement, event: KeyboardEvent): void {
  const items = focusables(panel);
  const first = items[0] ?? panel;
  const last = items[items.length - 1] ?? panel;
  const active = document.activeElement;
  const outside = !panel.contains(active);
  if (event.shiftKey && (active === first || active === panel || outside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Focus for a modal layer: on opening it moves into the panel (its first form field, else its first
 * control, else the panel), Tab stays inside while the layer is the topmost one, and on closing focus
 * goes back to the element that had it before, or, when that is gone, to what `returnTo` finds.
 */
export function useFocusTrap(
  panelRef: RefObject<HTMLElement | null>,
  returnTo?: () => HTMLElement | null,
): void {
  const returnRef = useRef(returnTo);
  useLayoutEffect(() => {
    returnRef.current = returnTo;
  });
  useLayoutEffect(() => {
    const panel = panelRef.current;
    if (!panel) return undefined;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!panel.contains(document.activeElement)) {
      const start = panel.querySelector<HTMLElement>(FORM_CONTROL) ?? focusables(panel)[0] ?? panel;
      start.focus({ preventScroll: true });
      // Within the panel only: a low window must still show where focus is.
      if (start !== panel) start.scrollIntoView?.({ block: 'nearest' });
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Tab' && isTopmost(panel)) wrapTab(panel, event);
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      // The opener may have been drawn anew meanwhile (a card that moved lanes): find it as it is now.
      const target = opener?.isConnected ? opener : returnRef.current?.();
      target?.focus({ preventScroll: true });
    };
  }, [panelRef]);
}
