import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Archive, Check, RefreshCw, ShieldAlert, X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { countText } from 'src/i18n/plural';
import { api } from '../../api/client';
import { adapterDisplayName } from '../../format/labels';
import type { AdapterDefinition, SettingsDocument } from '../../model/types';
import { ActionButton, IconButton } from '../../widgets/buttons';
import { InfoGrid, MutedNote } from '../../widgets/display';
import { CheckResultPanel } from './CheckResultPanel';
import { CustomAdapterForm } from './CustomAdapterForm';
import { PresetCard } from './PresetCard';
import { useAdapterAction, type RunAdapterAction } from './useAdapterAction';

export interface AdaptersTabProps {
  document: SettingsDocument;
  afterChange: () => Promise<void>;
  t: Translate;
}

export function AdaptersTab({ document, afterChange, t }: AdaptersTabProps) {
  const { pending, resultFor, error, runAction } = useAdapterAction(afterChange);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const listed = document.adapters.filter((adapter) => adapter.status !== 'archived');
  const selected = document.adapters.find((adapter) => adapter.id === selectedId);

  return (
    <div class="settings-grid">
      <section class="panel settings-panel wide-settings" data-testid="adapter-table">
        <div class="panel-head">
          <h2>{t('settings.enabledAdapters')}</h2>
          <span class="badge">{listed.length}</span>
        </div>
        {error !== null && (
          <p class="notice error" role="alert">
            <ShieldAlert size={16} aria-hidden="true" />
            {error}
          </p>
        )}
        <div class="adapter-table">
          {listed.length === 0 && <MutedNote text={t('settings.noAdapters')} />}
          {listed.map((adapter) => {
            const command = adapter.command || t('info.none');
            return (
              <div key={adapter.id} class="adapter-row" data-adapter={adapter.id}>
                <button
                  type="button"
                  class="adapter-select"
                  aria-expanded={adapter.id === selectedId}
                  onClick={() => setSelectedId(adapter.id)}
                >
                  <strong>{adapterDisplayName(adapter.id)}</strong>
                  <code title={command}>{command}</code>
                  <span class={adapter.status === 'active' ? 'badge ok' : 'badge soft'}>
                    {adapter.status}
                  </span>
                  <small>{countText(t, 'settings.capabilityCount', adapter.capabilities?.length ?? 0)}</small>
                  <small>
                    {countText(
                      t,
                      'settings.activeEmployees',
                      document.adapter_usage?.[adapter.id]?.active_employees ?? 0,
                    )}
                  </small>
                </button>
                <ActionButton
                  loading={pending === `check:${adapter.id}`}
                  onClick={() =>
                    void runAction(`check:${adapter.id}`, () => api.checkExistingAdapter(adapter.id))
                  }
                >
                  <RefreshCw size={15} aria-hidden="true" />
                  {t('settings.check')}
                </ActionButton>
                <div class="adapter-row-result">
                  <CheckResultPanel result={resultFor(`check:${adapter.id}`)} t={t} />
                </div>
              </div>
            );
          })}
        </div>
      </section>
      {selected && (
        <AdapterDetail
          adapter={selected}
          version={document.adapter_version}
          pending={pending}
          runAction={runAction}
          onClose={() => setSelectedId(null)}
          t={t}
        />
      )}
      <section class="panel settings-panel">
        <h2>{t('settings.addAdapters')}</h2>
        <div class="preset-list">
          {document.adapter_presets.map((preset) => (
            <PresetCard
              key={preset.id}
              preset={preset}
              pending={pending}
              runAction={runAction}
              resultFor={resultFor}
              t={t}
            />
          ))}
        </div>
      </section>
      <CustomAdapterForm
        version={document.adapter_version}
        pending={pending}
        runAction={runAction}
        resultFor={resultFor}
        t={t}
      />
    </div>
  );
}

interface AdapterDetailProps {
  adapter: AdapterDefinition;
  version: number;
  pending: string | null;
  runAction: RunAdapterAction;
  onClose: () => void;
  t: Translate;
}

function AdapterDetail({ adapter, version, pending, runAction, onClose, t }: AdapterDetailProps) {
  const none = t('info.none');
  const healthcheck = adapter.healthcheck
    ? [adapter.healthcheck.command, ...(adapter.healthcheck.args ?? [])].join(' ')
    : none;
  const setStatus = (action: string, status: string) => {
    const key = `${action}:${adapter.id}`;
    return {
      loading: pending === key,
      onClick: () => void runAction(key, () => api.patchAdapter(adapter.id, { status }, version)),
    };
  };
  // Choosing a row brings its detail into view and moves focus there, so it never opens out of sight.
  const panel = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    panel.current?.scrollIntoView?.({ block: 'nearest' });
    panel.current?.focus({ preventScroll: true });
  }, [adapter.id]);
  return (
    <section
      class="panel settings-panel wide-settings"
      data-testid="adapter-detail"
      ref={panel}
      tabIndex={-1}
      aria-label={t('settings.adapterDetail')}
    >
      <div class="panel-head">
        <h2>{t('settings.adapterDetail')}</h2>
        <IconButton label={t('task.close')} icon={X} onClick={onClose} />
      </div>
      <InfoGrid
        items={[
          ['ID', adapter.id],
          [t('settings.command'), adapter.command || none],
          [t('settings.args'), (adapter.args ?? []).join(' ')],
          [t('field.status'), adapter.status],
          [t('settings.capabilities'), (adapter.capabilities ?? []).join(', ')],
          [t('settings.healthcheck'), healthcheck],
          [
            t('settings.writablePaths'),
            adapter.writable_paths?.length ? adapter.writable_paths.join(', ') : none,
          ],
        ]}
      />
      <div class="button-row">
        <ActionButton {...setStatus('enable', 'active')} disabled={adapter.status === 'active'}>
          <Check size={15} aria-hidden="true" />
          {t('settings.enable')}
        </ActionButton>
        <ActionButton {...setStatus('disable', 'disabled')} disabled={adapter.status !== 'active'}>
          <ShieldAlert size={15} aria-hidden="true" />
          {t('settings.disable')}
        </ActionButton>
        <ActionButton {...setStatus('archive', 'archived')} disabled={adapter.status === 'archived'}>
          <Archive size={15} aria-hidden="true" />
          {t('settings.archive')}
        </ActionButton>
      </div>
    </section>
  );
}
