import type { Translate } from 'src/i18n';
import { TABS, type TabId } from './tabs';

export interface SidebarProps {
  tab: TabId;
  onTab: (tab: TabId) => void;
  t: Translate;
}

export function Sidebar({ tab, onTab, t }: SidebarProps) {
  const brand = t('app.brand');
  return (
    <aside class="sidebar">
      <div class="brand-block">
        <div class="brand">
          <span class="brand-mark" aria-hidden="true">
            {brand.slice(0, 2)}
          </span>
          <span class="brand-name">{brand}</span>
        </div>
      </div>
      <nav class="nav" aria-label={brand}>
        {TABS.map(({ id, label, icon: TabIcon }) => (
          <button
            key={id}
            type="button"
            class={id === tab ? 'active' : undefined}
            aria-current={id === tab ? 'page' : undefined}
            data-testid={`nav-${id}`}
            onClick={() => onTab(id)}
          >
            <TabIcon size={17} aria-hidden="true" />
            <span>{t(label)}</span>
          </button>
        ))}
      </nav>
    </aside>
  );
}
