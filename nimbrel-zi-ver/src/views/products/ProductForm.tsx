import { useId, useState } from 'preact/hooks';
import { FolderOpen } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { fieldLabel, isSystemRecord, statusLabel } from '../../format/labels';
import { productPayload, type ProductForm as ProductFormValue } from '../../format/payloads';
import { PRODUCT_STATUSES } from '../../model/enums';
import type { Snapshot } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ListField, SelectField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { errorMessage } from '../../api/errors';
import { isChooserCancel } from './asset-path';
import { AssetPathNotes } from './AssetPathNotes';
import { conflictValueText } from '../forms/conflict-text';
import { onlyFields } from '../forms/stale-edit';
import { useVersionedSave } from '../forms/useVersionedSave';
import { useFormSave } from '../forms/useFormSave';

function listOf(value: unknown): string[] {
  return Array.isArray(value) ? value.map(String) : [];
}

export interface ProductFormProps {
  value: ProductFormValue;
  snapshot: Snapshot;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}

/** The fields a product edit compares and sends. */
const PRODUCT_EDIT_FIELDS = ['name', 'asset_uri', 'status', 'setup_command', 'copy_files'] as const;

function productValues(value: ProductFormValue): ProductFormValue {
  return {
    name: value.name,
    asset_uri: value.asset_uri,
    status: value.status,
    setup_command: value.setup_command,
    copy_files: value.copy_files,
  };
}

/** Creates or edits a product; closes only once the save and the reload succeeded. */
export function ProductForm({ value, snapshot, run, onClose, t }: ProductFormProps) {
  const [form, setForm] = useState<ProductFormValue>(() => ({ ...value }));
  const [selecting, setSelecting] = useState(false);
  const [chooserError, setChooserError] = useState<string | null>(null);
  const assetLabelId = useId();
  const assetNotesId = useId();
  const editing = snapshot.products.some((product) => product.id === value.id);
  const set = (change: Partial<ProductFormValue>) => setForm((current) => ({ ...current, ...change }));

  const [opened] = useState(() => productValues(value));
  const [version] = useState(snapshot.entity_versions?.products);
  const latestRecord = snapshot.products.find((product) => product.id === value.id);
  const edit = useVersionedSave({
    opened,
    version,
    latest: latestRecord ? productValues({ ...latestRecord }) : null,
    latestVersion: snapshot.entity_versions?.products,
    fields: PRODUCT_EDIT_FIELDS,
    run,
    onClose,
    setForm: (next: ProductFormValue) => set(next),
    request: (next) => (changed, sent) =>
      api.patchProduct(String(value.id), onlyFields(productPayload(next, true), changed), sent),
  });
  const create = useFormSave(run, onClose);
  const { saving, failure } = editing ? edit : create;
  const submit = () => {
    if (editing) return edit.submit(productValues(form));
    void create.save(() => api.createProduct(productPayload(form, false)));
  };
  const text = (name: string, shown: unknown) =>
    name === 'status' ? statusLabel(String(shown), t) : conflictValueText(shown, t);

  /**
   * The service's directory dialog. A dismissed dialog leaves the field as it was and says nothing; any
   * other failure (no chooser on this machine) says why beside the field, where a path can be typed.
   */
  const chooseDirectory = async () => {
    setSelecting(true);
    setChooserError(null);
    try {
      const chosen = await api.selectDirectory();
      set({ asset_uri: chosen?.path });
    } catch (error) {
      const message = errorMessage(error);
      if (!isChooserCancel(message)) setChooserError(message);
    } finally {
      setSelecting(false);
    }
  };

  return (
    <FormFrame
      title=""
      onSave={submit}
      onCancel={onClose}
      t={t}
      embedded
      saving={saving}
      failure={failure}
      aside={
        editing && edit.conflictPanel(productValues(form), { label: (name) => fieldLabel(name, t), text, t })
      }
    >
      <TextField label={t('field.name')} value={form.name ?? ''} onChange={(name) => set({ name })} />
      <div class="field span-2">
        <span id={assetLabelId}>{t('field.asset_uri')}</span>
        <span class="input-action">
          <input
            aria-labelledby={assetLabelId}
            aria-describedby={assetNotesId}
            value={form.asset_uri ?? ''}
            onInput={(event) => set({ asset_uri: event.currentTarget.value })}
          />
          <button type="button" disabled={selecting} onClick={() => void chooseDirectory()}>
            <FolderOpen size={16} aria-hidden="true" />
            {selecting ? t('products.selecting') : t('products.selectDirectory')}
          </button>
        </span>
        <AssetPathNotes id={assetNotesId} path={form.asset_uri} chooserError={chooserError} t={t} />
      </div>
      <ListField
        label={t('changes.setupCommand')}
        value={listOf(form.setup_command)}
        onChange={(setup_command) => set({ setup_command })}
      />
      <ListField
        label={t('changes.copyFiles')}
        value={listOf(form.copy_files)}
        onChange={(copy_files) => set({ copy_files })}
      />
      {editing && (
        <SelectField
          label={t('field.status')}
          value={form.status ?? ''}
          options={isSystemRecord(value) ? ['active', 'paused'] : PRODUCT_STATUSES}
          onChange={(status) => set({ status })}
          t={t}
        />
      )}
    </FormFrame>
  );
}
