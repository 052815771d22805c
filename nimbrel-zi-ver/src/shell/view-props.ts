import type { Locale, Translate } from 'src/i18n';
import type { BoardFilters } from '../model/board-filter';
import type { DocumentContent, DocumentSummary, Schedule, Snapshot, Task } from '../model/types';
import type { RoleTemplate } from './role-templates';

/** Runs an action, then reloads the snapshot; never fails towards the caller. */
export type RunAction = (action: () => Promise<unknown>, key?: string) => Promise<void>;

export interface MemoryFilter {
  product: string;
  employee: string;
  query: string;
}

export const EMPTY_MEMORY_FILTER: MemoryFilter = { product: '', employee: '', query: '' };

/** Everything the shell hands to the views; each view reads only what it needs. */
export interface ViewProps {
  snapshot: Snapshot;
  t: Translate;
  locale: Locale;
  run: RunAction;
  busy: boolean;
  pendingAction: string | null;

  /** Work board and drawers. */
  query: string;
  setQuery: (query: string) => void;
  filters: BoardFilters;
  setFilters: (filters: BoardFilters) => void;
  filteredTasks: Task[];
  selectedTask: Task | null;
  selectedSchedule: Schedule | null;
  setSelectedTaskId: (id: string | null) => void;
  setSelectedScheduleId: (id: string | null) => void;
  pendingSpecTaskIds: string[];
  setPendingSpecTaskIds: (update: (ids: string[]) => string[]) => void;
  /** Loads a document into the viewer without the runner (drawers). */
  openDocument: (path: string) => void;

  /** Reports and memory. */
  reportsTitle: string;
  documents: DocumentSummary[];
  openedDocument: DocumentContent | null;
  setOpenedDocument: (document: DocumentContent | null) => void;
  /** Loads a document into the viewer through the runner with the key "global". */
  openDocumentWithRunner: (path: string) => void;
  memoryFilter: MemoryFilter;
  setMemoryFilter: (filter: MemoryFilter) => void;

  /** Settings: reloads the full snapshot without the runner. */
  refresh: () => Promise<void>;

  /** Employees. */
  roleTemplates: RoleTemplate[];
}
