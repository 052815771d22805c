import type { ComponentType } from 'preact';
import type { TabId } from '../shell/tabs';
import type { ViewProps } from '../shell/view-props';
import { WorkBoard } from './board';
import { CommandCentre } from './command';
import { EmployeesView } from './employees';
import { HelpCenter } from './help';
import { MemoryCenter } from './memory';
import { ProductsView } from './products';
import { ReportsView } from './reports';
import { SettingsPage } from './settings';

/** One view per tab; a view is one folder under src/views/. */
export const VIEWS: Readonly<Record<TabId, ComponentType<ViewProps>>> = {
  command: CommandCentre,
  board: WorkBoard,
  employees: EmployeesView,
  products: ProductsView,
  reports: ReportsView,
  memory: MemoryCenter,
  settings: SettingsPage,
  help: HelpCenter,
};
