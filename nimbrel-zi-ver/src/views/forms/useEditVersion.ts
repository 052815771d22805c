import { useState } from 'preact/hooks';

/**
 * The collection version an edit form sends: the one it was opened with, so that a change made
 * elsewhere meanwhile is refused instead of overwritten by the form's older fields (the snapshot is
 * polled on every tab, so the latest version would always let it through). Once a save was refused,
 * the form sends the latest version: a second Save is the person's choice to keep their input.
 */
export function useEditVersion(latest: number | undefined) {
  const [opened] = useState(latest);
  const [refused, setRefused] = useState(false);
  return async <T>(request: (version: number | undefined) => Promise<T>): Promise<T> => {
    try {
      return await request(refused ? latest : opened);
    } catch (error) {
      setRefused(true);
      throw error;
    }
  };
}
