import { useRef, useState } from 'preact/hooks';
import type { RunAction } from '../../shell/view-props';

/**
 * A form's save: runs the request through the runner and closes the form only once the request and the
 * reload succeeded; on failure the form stays open with its input. A second press while a save is in
 * flight is ignored (a double press must not create the record twice). `refuse` shows why a Save was
 * refused before any request, and `failure` why the service refused it, both inside the form beside its
 * buttons rather than in the shell's notice.
 */
export function useFormSave(run: RunAction, onClose: () => void) {
  const [saving, setSaving] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const inFlightRef = useRef(false);

  const save = async (send: () => Promise<unknown>) => {
    if (inFlightRef.current) return;
    inFlightRef.current = true;
    setRefusal(null);
    setFailure(null);
    setSaving(true);
    try {
      if (await run(send, undefined, { onFailure: setFailure })) onClose();
    } finally {
      inFlightRef.current = false;
      setSaving(false);
    }
  };

  return { saving, refusal, failure, save, refuse: setRefusal };
}
