import {
  Archive,
  Bot,
  Box,
  CircleQuestionMark,
  FileText,
  LayoutDashboard,
  SlidersHorizontal,
  SquareKanban,
} from 'lucide-preact';
import type { MessageKey } from 'src/i18n';
import type { Icon } from '../widgets/buttons';

export type TabId =
  'command' | 'board' | 'employees' | 'products' | 'reports' | 'memory' | 'settings' | 'help';

export interface TabInfo {
  id: TabId;
  label: MessageKey;
  icon: Icon;
}

/** The tabs in sidebar order. */
export const TABS: readonly TabInfo[] = [
  { id: 'command', label: 'nav.command', icon: LayoutDashboard },
  { id: 'board', label: 'nav.board', icon: SquareKanban },
  { id: 'employees', label: 'nav.employees', icon: Bot },
  { id: 'products', label: 'nav.products', icon: Box },
  { id: 'reports', label: 'nav.reports', icon: FileText },
  { id: 'memory', label: 'nav.memory', icon: Archive },
  { id: 'settings', label: 'nav.settings', icon: SlidersHorizontal },
  { id: 'help', label: 'nav.help', icon: CircleQuestionMark },
];

export const INITIAL_TAB: TabId = 'board';

/** Tabs whose views show the open document in their own viewer. */
export const TABS_WITH_OWN_VIEWER: readonly TabId[] = ['reports', 'memory'];

export function tabInfo(id: TabId): TabInfo {
  return TABS.find((tab) => tab.id === id) ?? TABS[1];
}
