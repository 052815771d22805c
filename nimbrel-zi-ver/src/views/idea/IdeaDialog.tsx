import { useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { Bot, FileText, FolderOpen, RefreshCw, Upload, X } from 'lucide-preact';
import { fillPlaceholders, translateKey, type Translate } from 'src/i18n';
import { employeeLabel, fieldLabel, productLabel } from '../../format/labels';
import { CADENCES, CEO_AGENT_ID } from '../../model/enums';
import { nextRunAfterCadenceChange } from './next-run';
import type { Snapshot } from '../../model/types';
import { classes, type Icon } from '../../widgets/buttons';
import { SelectField, TextField } from '../../widgets/fields';
import { mergeFiles, nonBlankDirectories, type IdeaForm } from './idea-form';

export interface IdeaDialogProps {
  snapshot: Snapshot;
  t: Translate;
  form: IdeaForm;
  onChange: (form: IdeaForm) => void;
  onAddDirectory: () => void;
  /** A field to type a directory's path, shown when no chooser can open. */
  typedPath: { onAdd: (path: string) => void; chooserFailed: boolean } | null;
}

/** The idea's fields: the composer and its reference material beside routing and the two options. */
export function IdeaDialog({ snapshot, t, form, onChange, onAddDirectory, typedPath }: IdeaDialogProps) {
  const picker = useRef<HTMLInputElement>(null);
  const [pathText, setPathText] = useState('');
  const addTypedPath = () => {
    const path = pathText.trim();
    if (path === '' || !typedPath) return;
    typedPath.onAdd(path);
    setPathText('');
  };
  const set = (patch: Partial<IdeaForm>) => onChange({ ...form, ...patch });
  const directories = nonBlankDirectories(form.directories);
  const assignees = snapshot.employees.filter((e) => e.status === 'active' && e.id !== CEO_AGENT_ID);

  const chip = (key: string, icon: Icon, text: string, remove: () => void) => {
    const ChipIcon = icon;
    return (
      <li key={key} class="attachment-chip">
        <ChipIcon size={14} aria-hidden="true" />
        <span>{text}</span>
        <button
          type="button"
          class="chip-remove"
          aria-label={`${t('idea.removeAttachment')} ${text}`}
          onClick={remove}
        >
          <X size={13} aria-hidden="true" />
        </button>
      </li>
    );
  };

  return (
    <div class="idea-dialog span-2">
      <div class="idea-main">
        <label class="field idea-composer">
          <span>{fieldLabel('idea', t)}</span>
          <textarea
            value={form.description}
            placeholder={t('idea.placeholder')}
            data-testid="idea-description"
            onInput={(event) => set({ description: event.currentTarget.value })}
          />
        </label>
        <div class="idea-attachment-panel">
          <div>
            <strong>{t('idea.attachmentsTitle')}</strong>
            <small class="muted">
              {fillPlaceholders(t('idea.referenceCount'), { count: form.files.length + directories.length })}
            </small>
          </div>
          <div class="upload-picker">
            <input
              ref={picker}
              type="file"
              multiple
              hidden
              data-testid="idea-files"
              onChange={(event) => {
                const input = event.currentTarget;
                set({ files: mergeFiles(form.files, input.files ?? []) });
                input.value = '';
              }}
            />
            <button type="button" onClick={() => picker.current?.click()}>
              <Upload size={16} aria-hidden="true" />
              {t('idea.addFiles')}
            </button>
            <button type="button" onClick={onAddDirectory} data-testid="idea-add-directory">
              <FolderOpen size={16} aria-hidden="true" />
              {t('idea.addDirectory')}
            </button>
          </div>
          {typedPath && (
            <div class="typed-path">
              {typedPath.chooserFailed && (
                <p class="muted" role="status">
                  {t('directory.noChooser')}
                </p>
              )}
              <label class="field">
                <span>{t('directory.pathLabel')}</span>
                <input
                  type="text"
                  value={pathText}
                  placeholder="/home/me/notes"
                  spellcheck={false}
                  data-testid="idea-directory-path"
                  onInput={(event) => setPathText(event.currentTarget.value)}
                  onKeyDown={(event) => {
                    if (event.key !== 'Enter' || event.isComposing) return;
                    event.preventDefault();
                    addTypedPath();
                  }}
                />
              </label>
              <button
                type="button"
                onClick={addTypedPath}
                disabled={pathText.trim() === ''}
                data-testid="idea-add-path"
              >
                <FolderOpen size={16} aria-hidden="true" />
                {t('directory.add')}
              </button>
            </div>
          )}
          {form.files.length + directories.length > 0 && (
            <ul class="attachment-list">
              {form.files.map((file, index) =>
                chip(`f${index}`, FileText, file.name, () =>
                  set({ files: form.files.filter((f) => f !== file) }),
                ),
              )}
              {directories.map((path, index) =>
                chip(`d${index}`, FolderOpen, path, () =>
                  set({ directories: directories.filter((_, at) => at !== index) }),
                ),
              )}
            </ul>
          )}
        </div>
      </div>
      <div class="idea-side">
        <div class="idea-side-section">
          <span class="eyebrow">{t('idea.routing')}</span>
          <SelectField
            label={fieldLabel('product_id', t)}
            value={form.product_id ?? ''}
            options={['', ...snapshot.products.map((product) => product.id)]}
            optionLabel={(id) => productLabel(snapshot, id, t)}
            emptyLabel={t('info.none')}
            onChange={(id) => set({ product_id: id || null })}
            t={t}
          />
          <SelectField
            label={t('idea.preferredAssignee')}
            value={form.preferred_assignee_employee_id}
            options={['', ...assignees.map((employee) => employee.id)]}
            optionLabel={(id) => employeeLabel(snapshot, id, t)}
            emptyLabel={t('idea.autoAssignee')}
            onChange={(id) => set({ preferred_assignee_employee_id: id })}
            t={t}
          />
        </div>
        <div class="idea-option-list">
          <IdeaOption
            icon={Bot}
            title={t('idea.autoGenerateSpec')}
            help={t('idea.specHelp')}
            checked={form.auto_generate_spec}
            onChange={(checked) => set({ auto_generate_spec: checked })}
          />
          <IdeaOption
            icon={RefreshCw}
            title={t('schedule.enable')}
            help={t('idea.scheduleHelp')}
            checked={form.is_scheduled}
            onChange={(checked) => set({ is_scheduled: checked })}
          >
            {form.is_scheduled && (
              <div class="idea-schedule-grid">
                <SelectField
                  label={t('schedule.cadence')}
                  value={form.cadence}
                  options={CADENCES}
                  optionLabel={(cadence) => translateKey(t, `schedule.cadence.${cadence}`)}
                  onChange={(cadence) =>
                    set({
                      cadence,
                      next_run_at: nextRunAfterCadenceChange(
                        form.next_run_at,
                        form.cadence,
                        cadence,
                        new Date(),
                      ),
                    })
                  }
                  t={t}
                />
                <TextField
                  type="datetime-local"
                  label={t('schedule.nextRun')}
                  value={form.next_run_at}
                  onChange={(next_run_at) => set({ next_run_at })}
                />
                <TextField
                  type="datetime-local"
                  label={t('schedule.endAt')}
                  value={form.end_at}
                  onChange={(end_at) => set({ end_at })}
                />
              </div>
            )}
          </IdeaOption>
        </div>
      </div>
    </div>
  );
}

interface IdeaOptionProps {
  icon: Icon;
  title: string;
  help: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  children?: ComponentChildren;
}

function IdeaOption({ icon: OptionIcon, title, help, checked, onChange, children }: IdeaOptionProps) {
  return (
    <>
      <label class={classes('idea-option', checked && 'selected')}>
        <input
          type="checkbox"
          checked={checked}
          onChange={(event) => onChange(event.currentTarget.checked)}
        />
        <OptionIcon size={17} aria-hidden="true" />
        <span>
          <strong>{title}</strong>
          <small>{help}</small>
        </span>
      </label>
      {children}
    </>
  );
}
