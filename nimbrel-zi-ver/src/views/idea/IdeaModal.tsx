import { useRef, useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { errorMessage } from '../../api/errors';
import { inDesktopHost } from '../../api/globals';
import { IDEA_CREATED_KEY } from '../../model/actions';
import type { Snapshot } from '../../model/types';
import type { RunAction, ViewActions } from '../../shell/view-props';
import { FormFrame } from '../../widgets/FormFrame';
import { Modal } from '../../widgets/Modal';
import { IdeaDialog } from './IdeaDialog';
import { defaultIdeaForm, ideaBody, ideaUpload, withPendingSpec, type IdeaForm } from './idea-form';

export interface IdeaModalProps {
  snapshot: Snapshot;
  t: Translate;
  run: RunAction;
  setPendingSpecTaskIds: ViewActions['setPendingSpecTaskIds'];
  onClose: () => void;
}

/** Sends the idea as JSON, or as a multipart upload when files are attached. */
function submitIdea(form: IdeaForm): Promise<unknown> {
  return form.files.length > 0 ? api.createIdeaUpload(ideaUpload(form)) : api.createIdea(ideaBody(form));
}

/**
 * The "New idea" dialog. It submits on its own (not through the runner), closes once the service took
 * the idea and then reloads through the runner; a refused idea keeps the dialog and its input. While
 * the idea is on its way nothing dismisses the dialog.
 */
export function IdeaModal({ snapshot, t, run, setPendingSpecTaskIds, onClose }: IdeaModalProps) {
  const [form, setForm] = useState(() => defaultIdeaForm(snapshot));
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const inFlightRef = useRef(false);

  const save = async () => {
    if (inFlightRef.current) return;
    inFlightRef.current = true;
    setSaving(true);
    setFailure(null);
    try {
      const created = await submitIdea(form);
      setPendingSpecTaskIds((ids) => withPendingSpec(ids, created, form.auto_generate_spec !== false));
      onClose();
      void run(async () => undefined, IDEA_CREATED_KEY);
    } catch (error) {
      setFailure(errorMessage(error));
    } finally {
      inFlightRef.current = false;
      setSaving(false);
    }
  };

  // In a plain browser no host offers a chooser, so the path is typed; inside the host the field
  // appears once its chooser could not open.
  const [typedPath, setTypedPath] = useState(() => !inDesktopHost());
  const [chooserNote, setChooserNote] = useState(false);
  const addPath = (path: string) =>
    setForm((current) => ({ ...current, directories: [...current.directories, path] }));
  const addDirectory = () => {
    setFailure(null);
    api.selectDirectory().then(
      ({ path }) => addPath(path),
      (error: unknown) => {
        // Cancelling adds nothing and says nothing; any other failure offers the typed path instead.
        if (/^No directory was chosen/.test(errorMessage(error))) return;
        setTypedPath(true);
        setChooserNote(true);
      },
    );
  };

  return (
    <Modal title={t('idea.create')} onClose={onClose} t={t} wide locked={saving}>
      <FormFrame
        title={t('idea.create')}
        onSave={() => void save()}
        onCancel={onClose}
        t={t}
        embedded
        saving={saving}
      >
        <IdeaDialog
          snapshot={snapshot}
          t={t}
          form={form}
          onChange={setForm}
          onAddDirectory={addDirectory}
          typedPath={typedPath ? { onAdd: addPath, chooserFailed: chooserNote } : null}
        />
        {failure !== null && (
          <p class="inline-error span-2" role="alert">
            {failure}
          </p>
        )}
      </FormFrame>
    </Modal>
  );
}
