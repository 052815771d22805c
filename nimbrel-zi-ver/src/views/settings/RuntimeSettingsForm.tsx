import { useState } from 'preact/hooks';
import { Check, Play } from 'lucide-preact';
import { fillPlaceholders, type MessageKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { describeFailure } from '../../format/service-failure';
import { FailureNotice } from '../../widgets/FailureNotice';
import { runtimeState } from '../../model/runtime-state';
import type { SettingsDocument, Snapshot } from '../../model/types';
import { ActionButton } from '../../widgets/buttons';
import { MetricCard } from '../../widgets/display';
import {
  changedRuntimePatch,
  exceedsCapacity,
  rebaseRuntimeForm,
  runtimeFormFromConfig,
  type RuntimeForm,
} from './runtime-form';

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
  // The saved values (and their version) the form stands on; what differs from them is the person's.
  const [base, setBase] = useState(() => ({
    values: runtimeFormFromConfig(config),
    version: document.runtime_version,
  }));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<unknown>(null);

  // New saved values: the untouched fields follow them, the typed ones stay.
  if (document.runtime_version !== base.version) {
    const next = runtimeFormFromConfig(config);
    setForm((current) => rebaseRuntimeForm(current, base.values, next));
    setBase({ values: next, version: document.runtime_version });
  }

  const count = (status: string) => snapshot.tasks.filter((task) => task.status === status).length;
  const running = count('running');

  // Saving a budget never resumes on its own: while the runtime stays paused, Resume sits here too.
  const state = runtimeState(snapshot.runtime);
  const paused = state.kind === 'paused';
  // A new budget is news only to a runtime the budget paused; paused by a person, it just stays so.
  const pausedNotice =
    state.kind === 'paused' && state.reason === 'budget' ? 'runtimeBar.stillPaused' : 'pausedNotice.byPerson';
  const [resuming, setResuming] = useState(false);
  const resume = async () => {
    setResuming(true);
    setError(null);
    try {
      await api.runtimeAction('resume');
      await afterChange();
    } catch (failure) {
      setError(failure);
    } finally {
      setResuming(false);
    }
  };

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await api.patchRuntimeSettings({
        expected_version: base.version,
        patch: changedRuntimePatch(form, base.values),
      });
      await afterChange();
    } catch (failure) {
      setError(failure);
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
        {error !== null && <FailureNotice text={describeFailure(error, t)} t={t} testId="runtime-failure" />}
        {paused && (
          <div class="notice warn still-paused" data-testid="still-paused">
            <span>{t(pausedNotice)}</span>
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
