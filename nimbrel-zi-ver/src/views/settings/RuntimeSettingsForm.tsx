import { useEffect, useState } from 'preact/hooks';
import { Check, Play } from 'lucide-preact';
import { fillPlaceholders, type MessageKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { errorMessage } from '../../api/errors';
import { runtimeState } from '../../model/runtime-state';
import type { SettingsDocument, Snapshot } from '../../model/types';
import { ActionButton } from '../../widgets/buttons';
import { MetricCard } from '../../widgets/display';
import { exceedsCapacity, runtimeFormFromConfig, runtimePatch, type RuntimeForm } from './runtime-form';

const FIELDS: readonly (readonly [keyof RuntimeForm, MessageKey])[] = [
  ['max_parallel_tasks', 'settings.maxParallel'],
  ['default_task_timeout_seconds', 'settings.defaultTimeout'],
  ['default_max_attempts', 'settings.defaultAttempts'],
  ['schedule_interval_seconds', 'settings.scheduleInterval'],
  ['heartbeat_interval_seconds', 'settings.heartbeatInterval'],
  ['stale_heartbeat_seconds', 'settings.staleHeartbeat'],
  ['daily_budget_usd', 'settings.dailyBudget'],
];

const RULES: readonly MessageKey[] = [
  'settings.ruleGlobal',
  'settings.ruleEmployee',
  'settings.ruleHeartbeat',
];

export interface RuntimeSettingsFormProps {
  document: SettingsDocument;
  snapshot: Snapshot;
  afterChange: () => Promise<void>;
  t: Translate;
}

export function RuntimeSettingsForm({ document, snapshot, afterChange, t }: RuntimeSettingsFormProps) {
  const config = document.runtime_config;
  const [form, setForm] = useState<RuntimeForm>(() => runtimeFormFromConfig(config));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A new save time means new saved values; until then what was typed stays.
  useEffect(() => {
    setForm(runtimeFormFromConfig(config));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [config.updated_at]);

  const count = (status: string) => snapshot.tasks.filter((task) => task.status === status).length;
  const running = count('running');

  // Saving a budget never resumes on its own: while the runtime stays paused, Resume sits here too.
  const paused = runtimeState(snapshot.runtime).kind === 'paused';
  const [resuming, setResuming] = useState(false);
  const resume = async () => {
    setResuming(true);
    setError(null);
    try {
      await api.runtimeAction('resume');
      await afterChange();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setResuming(false);
    }
  };

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await api.patchRuntimeSettings({
        expected_version: document.runtime_version,
        patch: runtimePatch(form),
      });
      await afterChange();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div class="settings-grid">
      <section class="panel settings-panel">
        <div class="panel-head">
          <h2>{t('settings.capacity')}</h2>
          <span class="muted">
            {fillPlaceholders(t('settings.version'), { version: document.runtime_version })}
          </span>
        </div>
        <div class="metric-grid">
          <MetricCard label={t('metric.running')} value={running} />
          <MetricCard label={t('metric.assigned')} value={count('assigned')} />
          <MetricCard label={t('settings.maxParallel')} value={config.max_parallel_tasks} />
        </div>
        {error !== null && <p class="notice error">{error}</p>}
        {paused && (
          <div class="notice warn still-paused" data-testid="still-paused">
            <span>{t('runtimeBar.stillPaused')}</span>
            <ActionButton
              className="primary"
              loading={resuming}
              onClick={() => void resume()}
              testId="settings-resume"
            >
              <Play size={15} aria-hidden="true" />
              {t('runtimeBar.resume')}
            </ActionButton>
          </div>
        )}
        {exceedsCapacity(running, form.max_parallel_tasks) && (
          <p class="notice warn">{t('settings.capacityWarning')}</p>
        )}
        <div class="form-grid compact-grid">
          {FIELDS.map(([key, label]) => (
            <label key={key} class="field">
              <span>{t(label)}</span>
              <input
                type="number"
                name={key}
                value={form[key]}
                onInput={(event) => {
                  const value = event.currentTarget.value;
                  setForm((current) => ({ ...current, [key]: value }));
                }}
              />
            </label>
          ))}
          <label class="field">
            <span>{t('settings.spentBudget')}</span>
            <input type="number" value={String(config.spent_budget_usd)} disabled />
          </label>
        </div>
        <ActionButton className="primary" loading={saving} onClick={() => void save()} testId="runtime-save">
          <Check size={16} aria-hidden="true" />
          {t('form.save')}
        </ActionButton>
      </section>
      <section class="panel settings-panel">
        <h2>{t('settings.runtimeRules')}</h2>
        {RULES.map((rule) => (
          <p key={rule} class="settings-rule-list">
            {t(rule)}
          </p>
        ))}
      </section>
    </div>
  );
}
