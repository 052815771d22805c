import { useId, useState } from 'preact/hooks';
import { FolderOpen } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { isSystemRecord } from '../../format/labels';
import { productPayload, type ProductForm as ProductFormValue } from '../../format/payloads';
import { PRODUCT_STATUSES } from '../../model/enums';
import type { Snapshot } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ListField, SelectField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { useEditVersion } from '../forms/useEditVersion';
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

/** Creates or edits a product; closes only once the save and the reload succeeded. */
export function ProductForm({ value, snapshot, run, onClose, t }: ProductFormProps) {
  const [form, setForm] = useState<ProductFormValue>(() => ({ ...value }));
  const [selecting, setSelecting] = useState(false);
  const assetLabelId = useId();
  const editing = snapshot.products.some((product) => product.id === value.id);
  const set = (change: Partial<ProductFormValue>) => setForm((current) => ({ ...current, ...change }));

  const { saving, save } = useFormSave(run, onClose);
  const sendEdit = useEditVersion(snapshot.entity_versions?.products);
  const submit = () => {
    const body = productPayload(form, editing);
    void save(() =>
      editing
        ? sendEdit((version) => api.patchProduct(String(value.id), body, version))
        : api.createProduct(body),
    );
  };

  /**
   * The service's directory dialog. Its usual failure is a dismissed dialog, so a failure of any kind
   * leaves the field as it was and says nothing.
   */
  const chooseDirectory = async () => {
    setSelecting(true);
    try {
      const chosen = await api.selectDirectory();
      set({ asset_uri: chosen?.path });
    } catch {
      // The person sees the field unchanged and can type a path.
    } finally {
      setSelecting(false);
    }
  };

  return (
    <FormFrame title="" onSave={submit} onCancel={onClose} t={t} embedded saving={saving}>
      <TextField label={t('field.name')} value={form.name ?? ''} onChange={(name) => set({ name })} />
      <div class="field span-2">
        <span id={assetLabelId}>{t('field.asset_uri')}</span>
        <span class="input-action">
          <input
            aria-labelledby={assetLabelId}
            value={form.asset_uri ?? ''}
            onInput={(event) => set({ asset_uri: event.currentTarget.value })}
          />
          <button type="button" disabled={selecting} onClick={() => void chooseDirectory()}>
            <FolderOpen size={16} aria-hidden="true" />
            {selecting ? t('products.selecting') : t('products.selectDirectory')}
          </button>
        </span>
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
