import type { RefObject } from 'preact';
import { useCallback, useEffect, useState } from 'preact/hooks';

const EDGE_PX = 4;
const SETTLE_MS = 220;

export interface BoardScroll {
  left: boolean;
  right: boolean;
  scrollBy: (direction: -1 | 1) => void;
}

/**
 * Which ways the lane strip can still scroll sideways, measured on scroll, on resize and whenever
 * `measureKey` changes; and wheel handling that turns Shift+wheel and mostly sideways gestures into
 * sideways scrolling while a mostly vertical gesture scrolls the page without drifting the lanes.
 */
export function useBoardScroll(strip: RefObject<HTMLElement | null>, measureKey: unknown): BoardScroll {
  const [state, setState] = useState({ left: false, right: false });

  const measure = useCallback(() => {
    const element = strip.current;
    if (!element) return;
    const left = element.scrollLeft > EDGE_PX;
    const right = element.scrollLeft + element.clientWidth < element.scrollWidth - EDGE_PX;
    setState((current) => (current.left === left && current.right === right ? current : { left, right }));
  }, [strip]);

  useEffect(() => {
    const element = strip.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      if (element.scrollWidth <= element.clientWidth) return;
      const { deltaX, deltaY } = event;
      if (event.shiftKey && deltaY !== 0) {
        element.scrollLeft += deltaY;
        event.preventDefault();
      } else if (Math.abs(deltaX) > Math.abs(deltaY)) {
        element.scrollLeft += deltaX;
        event.preventDefault();
      } else if (deltaX !== 0) {
        const before = element.scrollLeft;
        requestAnimationFrame(() => {
          if (element.scrollLeft !== before) element.scrollLeft = before;
        });
      }
    };
    element.addEventListener('scroll', measure, { passive: true });
    element.addEventListener('wheel', onWheel, { passive: false });
    window.addEventListener('resize', measure);
    return () => {
      element.removeEventListener('scroll', measure);
      element.removeEventListener('wheel', onWheel);
      window.removeEventListener('resize', measure);
    };
  }, [strip, measure]);

  useEffect(measure, [measure, measureKey]);

  const scrollBy = useCallback(
    (direction: -1 | 1) => {
      const element = strip.current;
      if (!element) return;
      element.scrollBy({ left: direction * Math.floor(element.clientWidth * 0.8), behavior: 'smooth' });
      setTimeout(measure, SETTLE_MS);
    },
    [strip, measure],
  );

  return { ...state, scrollBy };
}
