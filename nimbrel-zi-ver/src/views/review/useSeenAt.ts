import { useCallback, useState } from 'preact/hooks';

const STORAGE_KEY = 'nimbrel.review.seenAt';

function readSeenAt(): number | null {
  try {
    const stored = Number(window.localStorage.getItem(STORAGE_KEY));
    return Number.isFinite(stored) && stored > 0 ? stored : null;
  } catch {
    return null;
  }
}

/**
 * When the person last marked the reports as seen, kept in this browser's storage so that it outlives a
 * reload; a page without storage remembers it until it closes.
 */
export function useSeenAt(): [number | null, () => void] {
  const [seenAt, setSeenAt] = useState(readSeenAt);
  const markSeen = useCallback(() => {
    const now = Date.now();
    setSeenAt(now);
    try {
      window.localStorage.setItem(STORAGE_KEY, String(now));
    } catch {
      // Kept in memory only.
    }
  }, []);
  return [seenAt, markSeen];
}
