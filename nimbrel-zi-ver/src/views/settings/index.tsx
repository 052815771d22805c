import { useCallback, useEffect, useState } from 'preact/hooks';
import { ShieldAlert } from 'lucide-preact';
import { api } from '../../api/client';
import { errorMessage } from '../../api/errors';
import type { SettingsDocument } from '../../model/types';
import type { ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { EmptyState } from '../../widgets/display';
import { TabStrip } from '../../widgets/TabStrip';
import { AdaptersTab } from './AdaptersTab';
import { RuntimeSettingsForm } from './RuntimeSettingsForm';

export interface SettingsPageProps {
  data: Pick<ViewData, 'snapshot'>;
  actions: Pick<ViewActions, 'refresh'>;
  language: Pick<ViewLanguage, 't'>;
}

type SettingsTab = 'runtime' | 'adapters';

/** The runtime settings and the adapters, both on the settings document loaded when the view opens. */
export function SettingsPage({
  data: { snapshot },
  actions: { refresh },
  language: { t },
}: SettingsPageProps) {
  const [document, setDocument] = useState<SettingsDocument | null>(null);
  const [tab, setTab] = useState<SettingsTab>('runtime');
  const [error, setError] = useState<string | null>(null);

  // Loaded again whenever the runtime's or the adapters' saved version moves (a Pause in the top bar).
  const runtimeVersion = snapshot.entity_versions?.runtime;
  const adaptersVersion = snapshot.entity_versions?.adapters;
  useEffect(() => {
    api.settings().then(
      (loaded) => {
        setError(null);
        setDocument(loaded);
      },
      (failure: unknown) => setError(errorMessage(failure)),
    );
  }, [runtimeVersion, adaptersVersion]);

  /** Reloads the settings document and the snapshot together; fails with the first failure. */
  const afterChange = useCallback(async () => {
    await Promise.all([api.settings().then(setDocument), refresh()]);
  }, [refresh]);

  if (!document) {
    return <EmptyState title={t('settings.loading')} detail={error ?? t('app.loading')} />;
  }
  return (
    <div class="stack settings-page">
      <TabStrip
        label={t('nav.settings')}
        tabs={[
          ['runtime', t('settings.runtime')],
          ['adapters', t('settings.adapters')],
        ]}
        selected={tab}
        onSelect={setTab}
      />
      {error !== null && (
        <div class="notice error">
          <ShieldAlert size={16} aria-hidden="true" />
          {error}
        </div>
      )}
      {tab === 'runtime' ? (
        <RuntimeSettingsForm document={document} snapshot={snapshot} afterChange={afterChange} t={t} />
      ) : (
        <AdaptersTab document={document} afterChange={afterChange} t={t} />
      )}
    </div>
  );
}
