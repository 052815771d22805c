import type { RefObject } from 'preact';
import { useEffect } from 'preact/hooks';

const NEXT_ACTION = '.action-grid button:not(:disabled)';

/**
 * Keeps focus in a drawer when what held it goes away: after Run again, say, its button is gone and the
 * browser would drop focus to the page. Focus then goes to the drawer's next action, or to its heading.
 */
export function useFocusKeeper(panelRef: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return undefined;
    let held = panel.contains(document.activeElement);
    const onFocusIn = () => {
      held = true;
    };
    const onFocusOut = (event: FocusEvent) => {
      // A move to somewhere else on the page; a removed element leaves no related target.
      if (event.relatedTarget instanceof Node && !panel.contains(event.relatedTarget)) held = false;
    };
    const observer = new MutationObserver(() => {
      const active = document.activeElement;
      if (!held || (active !== null && active !== document.body)) return;
      const target = panel.querySelector<HTMLElement>(NEXT_ACTION) ?? panel.querySelector<HTMLElement>('h2');
      if (!target) return;
      if (!target.matches('button')) target.tabIndex = -1;
      target.focus({ preventScroll: true });
      target.scrollIntoView?.({ block: 'nearest' });
    });
    panel.addEventListener('focusin', onFocusIn);
    panel.addEventListener('focusout', onFocusOut);
    observer.observe(panel, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['disabled'],
    });
    return () => {
      observer.disconnect();
      panel.removeEventListener('focusin', onFocusIn);
      panel.removeEventListener('focusout', onFocusOut);
    };
  }, [panelRef]);
}
