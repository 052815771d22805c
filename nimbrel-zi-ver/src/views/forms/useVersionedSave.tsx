import type { Translate } from 'src/i18n';
import type { RunAction } from '../../shell/view-props';
import { ConflictPanel } from './ConflictPanel';
import type { FieldValues } from './stale-edit';
import { useFormSave } from './useFormSave';
import { useStaleEdit, type SendChanges, type StaleEditInput } from './useStaleEdit';

export interface VersionedSaveInput<F extends FieldValues> extends StaleEditInput<F> {
  run: RunAction;
  onClose: () => void;
  /** Sends the changed fields of a form with the version they are based on. */
  request: (form: F) => SendChanges<F>;
  /** Puts new values into the form (after "Use theirs" or "Keep mine"). */
  setForm: (form: F) => void;
}

export interface ConflictWords {
  label: (field: string) => string;
  text: (field: string, value: unknown) => string;
  t: Translate;
}

/**
 * An edit form's Save under the version rule: only the changed fields, with the version the form first
 * showed; a refusal keeps the input and offers, beside the buttons, what changed elsewhere with "Use
 * theirs" and "Keep mine". Nothing changed means nothing to send: the form just closes.
 */
export function useVersionedSave<F extends FieldValues>(input: VersionedSaveInput<F>) {
  const { run, onClose, request, setForm } = input;
  const form = useFormSave(run, onClose);
  const edit = useStaleEdit(input);

  const submit = (values: F) => {
    if (edit.changes(values).length === 0) return onClose();
    void form.save(() => edit.send(values, request(values)));
  };

  const takeTheirs = (values: F) => setForm(edit.resolve('theirs', values).form);

  const keepMine = (values: F) => {
    const { form: next, base } = edit.resolve('mine', values);
    setForm(next);
    if (edit.changes(next, base).length === 0) return onClose();
    void form.save(() => edit.send(next, request(next), base));
  };

  /** The conflict panel for the form's current values, when the last Save was refused as stale. */
  const conflictPanel = (values: F, words: ConflictWords) =>
    edit.conflict && (
      <ConflictPanel
        conflict={edit.conflict}
        form={values}
        label={words.label}
        text={words.text}
        onUseTheirs={() => takeTheirs(values)}
        onKeepMine={() => keepMine(values)}
        saving={form.saving}
        t={words.t}
      />
    );

  return { ...form, submit, conflictPanel };
}
