import { useEffect, useState } from 'preact/hooks';

/**
 * Ids of the records that the board's earlier renders already held. A card whose record is among them
 * is not new when a search or a filter brings it back, and skips the entry animation: replaying it on
 * every keystroke made each returning card a layer of its own to paint anew.
 */
export function useKnownIds(...lists: readonly (readonly { id: string }[])[]): ReadonlySet<string> {
  const [known] = useState(() => new Set<string>());
  useEffect(() => {
    for (const list of lists) for (const record of list) known.add(record.id);
    // The lists themselves are the dependencies: each new snapshot list is remembered once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [known, ...lists]);
  return known;
}

/** Whether the card mounting now shows a record the board did not hold before; fixed for its life. */
export function useEntering(id: string, known: ReadonlySet<string>): boolean {
  const [entering] = useState(() => !known.has(id));
  return entering;
}
