import { Plus, RefreshCw } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import type { AdapterPreset, CheckResult } from '../../model/types';
import { CheckResultPanel } from './CheckResultPanel';
import { ActionButton } from '../../widgets/buttons';
import { presetState } from './adapter-rules';
import type { RunAdapterAction } from './useAdapterAction';

export interface PresetCardProps {
  preset: AdapterPreset;
  pending: string | null;
  runAction: RunAdapterAction;
  resultFor: (key: string) => CheckResult | null;
  t: Translate;
}

/** A known AI executor with its state, to check or to add. */
export function PresetCard({ preset, pending, runAction, resultFor, t }: PresetCardProps) {
  const state = presetState(preset);
  const checkKey = `check-preset:${preset.id}`;
  const addKey = `register:${preset.id}`;
  const body = { preset_id: preset.id };
  return (
    <div class="preset-card" data-preset={preset.id}>
      <strong>{preset.name}</strong>
      <code>{preset.command || t('settings.contractMissing')}</code>
      {preset.message && <small>{preset.message}</small>}
      <span class={`badge ${state.tone}`}>{state.badge ? t(state.badge) : ''}</span>
      <div class="button-row tight">
        <ActionButton
          loading={pending === checkKey}
          disabled={!state.canCheck}
          onClick={() => void runAction(checkKey, () => api.checkAdapter(body))}
        >
          <RefreshCw size={15} aria-hidden="true" />
          {t('settings.check')}
        </ActionButton>
        <ActionButton
          loading={pending === addKey}
          disabled={!state.canAdd}
          onClick={() => void runAction(addKey, () => api.registerAdapterPreset(body))}
        >
          <Plus size={15} aria-hidden="true" />
          {t('settings.add')}
        </ActionButton>
      </div>
      <CheckResultPanel result={resultFor(checkKey)} t={t} />
    </div>
  );
}
