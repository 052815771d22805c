import { useRef, useState } from 'preact/hooks';
import type { RunAction } from '../../shell/view-props';

/**
 * A record form's save: runs the request through the runner, closes the form only once the request and
 * the reload succeeded, and ignores a second press while a save is in flight (a double press must not
 * create the record twice).
 */
export function useFormSave(run: RunAction, onClose: () => void) {
  const [saving, setSaving] = useState(false);
  const inFlightRef = useRef(false);

  const save = async (send: () => Promise<unknown>) => {
    if (inFlightRef.current) return;
    inFlightRef.current = true;
    setSaving(true);
    try {
      if (await run(send)) onClose();
    } finally {
      inFlightRef.current = false;
      setSaving(false);
    }
  };

  return { saving, save };
}
