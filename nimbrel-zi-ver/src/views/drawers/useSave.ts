import { useState } from 'preact/hooks';
import type { RunAction } from '../../shell/view-props';

/**
 * Save for an edit dialog: runs the call through the runner and closes only when the call and the reload
 * succeeded; on failure the dialog keeps its input and the shell's notice shows why.
 */
export function useSave(
  run: RunAction,
  call: () => Promise<unknown>,
  onSaved: () => void,
): [boolean, () => void] {
  const [saving, setSaving] = useState(false);
  const save = () => {
    setSaving(true);
    void run(call).then((succeeded) => {
      setSaving(false);
      if (succeeded) onSaved();
    });
  };
  return [saving, save];
}
