import { useState } from 'preact/hooks';
import { Check, RefreshCw } from 'lucide-preact';
import type { MessageKey, Translate } from 'src/i18n';
import { api } from '../../api/client';
import type { CheckResult } from '../../model/types';
import { ActionButton } from '../../widgets/buttons';
import { SelectField, TextField } from '../../widgets/fields';
import { CheckResultPanel } from './CheckResultPanel';
import {
  INPUT_MODES,
  OUTPUT_MODES,
  customAdapterDefaults,
  customAdapterDefinition,
  customCheckBody,
  type CustomAdapterValues,
} from './adapter-rules';
import type { RunAdapterAction } from './useAdapterAction';

const TEXT_FIELDS: readonly (readonly [keyof CustomAdapterValues, MessageKey])[] = [
  ['id', 'settings.adapterId'],
  ['command', 'settings.command'],
  ['args', 'settings.args'],
  ['healthcheck_command', 'settings.healthcheckCommand'],
  ['healthcheck_args', 'settings.healthcheckArgs'],
  ['capabilities', 'settings.capabilities'],
];

export interface CustomAdapterFormProps {
  version: number;
  pending: string | null;
  runAction: RunAdapterAction;
  resultFor: (key: string) => CheckResult | null;
  t: Translate;
}

/** A command adapter defined field by field; the service stores it disabled. */
export function CustomAdapterForm({ version, pending, runAction, resultFor, t }: CustomAdapterFormProps) {
  const [values, setValues] = useState<CustomAdapterValues>(customAdapterDefaults);
  const set = (key: keyof CustomAdapterValues) => (value: string) =>
    setValues((current) => ({ ...current, [key]: value }));
  const noCommand = values.command.trim() === '';

  /** A refused definition stays in the form, so the person can correct it instead of typing it again. */
  const save = async () => {
    const saved = await runAction('custom:create', () =>
      api.createAdapter(customAdapterDefinition(values), version),
    );
    if (saved) setValues(customAdapterDefaults);
  };

  return (
    <section class="panel settings-panel wide-settings" data-testid="custom-adapter">
      <div class="panel-head">
        <h2>{t('settings.customAdapter')}</h2>
        <span class="muted">{t('settings.customAdapterHint')}</span>
      </div>
      <div class="form-grid compact-grid">
        {TEXT_FIELDS.map(([key, label]) => (
          <TextField key={key} label={t(label)} value={values[key]} onChange={set(key)} />
        ))}
        <SelectField
          label={t('settings.inputMode')}
          value={values.input_mode}
          options={INPUT_MODES}
          optionLabel={(mode) => mode}
          onChange={set('input_mode')}
          t={t}
        />
        <SelectField
          label={t('settings.outputMode')}
          value={values.output_mode}
          options={OUTPUT_MODES}
          optionLabel={(mode) => mode}
          onChange={set('output_mode')}
          t={t}
        />
        <TextField
          label={t('field.timeout_seconds')}
          type="number"
          value={values.timeout_seconds}
          onChange={set('timeout_seconds')}
        />
      </div>
      <div class="button-row">
        <ActionButton
          loading={pending === 'custom:check'}
          disabled={noCommand}
          onClick={() => void runAction('custom:check', () => api.checkAdapter(customCheckBody(values)))}
        >
          <RefreshCw size={15} aria-hidden="true" />
          {t('settings.check')}
        </ActionButton>
        <ActionButton
          className="primary"
          loading={pending === 'custom:create'}
          disabled={noCommand || values.id.trim() === ''}
          onClick={() => void save()}
        >
          <Check size={15} aria-hidden="true" />
          {t('settings.saveDisabled')}
        </ActionButton>
      </div>
      <CheckResultPanel result={resultFor('custom:check')} t={t} />
    </section>
  );
}
