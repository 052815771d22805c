import type { ComponentChildren } from 'preact';
import { RefreshCw } from 'lucide-preact';
import type { Locale, Translate } from 'src/i18n';
import { IconButton } from '../widgets/buttons';
import { DesktopMenu, type DesktopActionKey } from './DesktopMenu';
import { LocaleSelect } from './LocaleSelect';

export interface TopbarProps {
  title: string;
  t: Translate;
  locale: Locale;
  onLocale: (locale: Locale) => void;
  desktop: boolean;
  /** The runtime badge with Pause and Resume. */
  runtime: ComponentChildren;
  pendingDesktopAction: DesktopActionKey | null;
  onDesktopAction: (key: DesktopActionKey) => void;
  refreshing: boolean;
  onRefresh: () => void;
}

export function Topbar(props: TopbarProps) {
  const { t } = props;
  return (
    <header class="topbar">
      <div class="topbar-title">
        <p class="eyebrow">{t('app.eyebrow')}</p>
        <h1>{props.title}</h1>
      </div>
      <div class="top-actions">
        <LocaleSelect locale={props.locale} onChange={props.onLocale} t={t} />
        {props.runtime}
        {props.desktop && (
          <DesktopMenu pending={props.pendingDesktopAction} onAction={props.onDesktopAction} t={t} />
        )}
        <IconButton
          label={t('app.refresh')}
          icon={RefreshCw}
          loading={props.refreshing}
          onClick={props.onRefresh}
          testId="refresh"
        />
      </div>
    </header>
  );
}
