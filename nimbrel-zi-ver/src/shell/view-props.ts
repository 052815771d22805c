import type { Locale, Translate } from 'src/i18n';
import type { BoardFilters } from '../model/board-filter';
import type { DocumentContent, DocumentSummary, Schedule, Snapshot, Task } from '../model/types';
import type { RoleTemplate } from './role-templates';
import type { TabId } from './tabs';

/** Where a failure of `run` is shown instead of the shell's notice: beside the control that caused it. */
export interface RunOptions {
  onFailure?: (failure: unknown) => void;
}

/**
 * Runs an action, then reloads the snapshot. Never fails towards the caller: a failure lands in the
 * shell's notice (or `onFailure`) and the promise resolves false; true means the action and the reload
 * both succeeded, so a form may close. An edit refused because its record changed elsewhere reloads the
 * snapshot all the same, so the form can show what changed.
 */
export type RunAction = (
  action: () => Promise<unknown>,
  key?: string,
  options?: RunOptions,
) => Promise<boolean>;

export interface MemoryFilter {
  product: string;
  employee: string;
  query: string;
}

export const EMPTY_MEMORY_FILTER: MemoryFilter = { product: '', employee: '', query: '' };

/** What the views read: the snapshot and the shell state kept beside it. */
export interface ViewData {
  snapshot: Snapshot;
  /** An action started through the runner is in progress. */
  busy: boolean;
  pendingAction: string | null;

  /** Work board and drawers. */
  query: string;
  filters: BoardFilters;
  filteredTasks: Task[];
  selectedTask: Task | null;
  selectedSchedule: Schedule | null;
  pendingSpecTaskIds: string[];

  /** Reports and memory. */
  reportsTitle: string;
  documents: DocumentSummary[];
  openedDocument: DocumentContent | null;
  memoryFilter: MemoryFilter;

  /** Employees. */
  roleTemplates: RoleTemplate[];
}

/** What the views may do; every function keeps its identity across renders. */
export interface ViewActions {
  run: RunAction;
  setQuery: (query: string) => void;
  setFilters: (filters: BoardFilters) => void;
  setSelectedTaskId: (id: string | null) => void;
  setSelectedScheduleId: (id: string | null) => void;
  setPendingSpecTaskIds: (update: (ids: string[]) => string[]) => void;
  /** Loads a document into the viewer without the runner (drawers). */
  openDocument: (path: string) => void;
  setOpenedDocument: (document: DocumentContent | null) => void;
  /** Loads a document into the viewer through the runner with the key "global". */
  openDocumentWithRunner: (path: string) => void;
  setMemoryFilter: (filter: MemoryFilter) => void;
  /** Settings: reloads the full snapshot without the runner. */
  refresh: () => Promise<void>;
  /** Switches the view, as the sidebar does (a drawer pointing to Employees). */
  openTab: (tab: TabId) => void;
}

export interface ViewLanguage {
  t: Translate;
  locale: Locale;
}

/**
 * Everything the shell hands to a view, in three groups. A view names in its own props type the members
 * it reads (for example `data: Pick<ViewData, 'snapshot' | 'busy'>`), so its signature says what it uses.
 */
export interface ViewProps {
  data: ViewData;
  actions: ViewActions;
  language: ViewLanguage;
}
