import type { ComponentType } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { createTranslator, initialLocale, type Locale } from 'src/i18n';
import { api as defaultApi, type ApiClient } from '../api/client';
import { errorMessage } from '../api/errors';
import { inDesktopHost } from '../api/globals';
import { host as defaultHost, type HostClient } from '../api/host';
import { refreshRuntimeConfig } from '../api/runtime-config';
import { DocumentViewer } from '../document-viewer/DocumentViewer';
import { GLOBAL_ACTION } from '../model/actions';
import { EMPTY_FILTERS, filterTasks, type BoardFilters } from '../model/board-filter';
import { boardPollInterval, keepPendingSpecIds, mergeBoard, pruneSelection } from '../model/snapshot';
import type { DocumentContent, Snapshot } from '../model/types';
import { VIEWS } from '../views/registry';
import { EmptyState } from '../widgets/display';
import type { DesktopActionKey } from './DesktopMenu';
import { ErrorNotice } from './ErrorNotice';
import { refreshWithRetry } from './refresh';
import { buildRoleTemplates } from './role-templates';
import { Sidebar } from './Sidebar';
import { INITIAL_TAB, TABS_WITH_OWN_VIEWER, tabInfo, type TabId } from './tabs';
import { Topbar } from './Topbar';
import {
  EMPTY_MEMORY_FILTER,
  type MemoryFilter,
  type RunAction,
  type ViewActions,
  type ViewData,
  type ViewLanguage,
  type ViewProps,
} from './view-props';

export interface WorkspaceAppProps {
  /** Injected for tests; the real clients otherwise. */
  api?: Pick<ApiClient, 'snapshot' | 'board' | 'document'>;
  host?: Pick<HostClient, 'openHqFolder' | 'openRuntimeLog' | 'restart'>;
  languageTag?: string;
  views?: Readonly<Record<TabId, ComponentType<ViewProps>>>;
}

const DESKTOP_ACTIONS: Record<DesktopActionKey, keyof NonNullable<WorkspaceAppProps['host']>> = {
  'open-hq': 'openHqFolder',
  'open-log': 'openRuntimeLog',
  restart: 'restart',
};

/** The root of the workspace UI: owns the snapshot and all state that outlives a view. */
export function WorkspaceApp({
  api = defaultApi,
  host = defaultHost,
  languageTag,
  views = VIEWS,
}: WorkspaceAppProps) {
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [tab, setTab] = useState<TabId>(INITIAL_TAB);
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [selectedScheduleId, setSelectedScheduleId] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [filters, setFilters] = useState<BoardFilters>(EMPTY_FILTERS);
  const [openedDocument, setOpenedDocument] = useState<DocumentContent | null>(null);
  const [memoryFilter, setMemoryFilter] = useState<MemoryFilter>(EMPTY_MEMORY_FILTER);
  const [pendingAction, setPendingAction] = useState<string | null>(null);
  const [pendingSpecTaskIds, setPendingSpecTaskIds] = useState<string[]>([]);
  const [pendingDesktopAction, setPendingDesktopAction] = useState<DesktopActionKey | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [locale, setLocale] = useState<Locale>(() => initialLocale(languageTag));

  const t = useMemo(() => createTranslator(locale), [locale]);
  const roleTemplates = useMemo(() => buildRoleTemplates(t), [t]);
  const fail = useCallback((failure: unknown) => setError(errorMessage(failure)), []);

  /** Full load: the whole snapshot, then selections that name no record are cleared. */
  const fullLoad = useCallback(async () => {
    setError(null);
    const next = await api.snapshot();
    setSnapshot(next);
    setSelectedTaskId((id) => pruneSelection(id, next.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, next.schedules));
  }, [api]);

  /** Board load: the polled part folded into the snapshot; an unchanged board leaves every state as it is. */
  const boardLoad = useCallback(async () => {
    setError(null);
    const update = await api.board();
    if (update === null) return;
    setSnapshot((current) => mergeBoard(current, update));
    setPendingSpecTaskIds((ids) => keepPendingSpecIds(ids, update.tasks));
    setSelectedTaskId((id) => pruneSelection(id, update.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, update.schedules));
  }, [api]);

  useEffect(() => {
    fullLoad().catch(fail);
  }, [fullLoad, fail]);

  // Board polling: the period is worked out when the timer starts, and the timer starts afresh when the
  // tab, the tasks version, the runtime's alive flag, the selected task or the pending-spec count changes.
  const snapshotRef = useRef(snapshot);
  useEffect(() => {
    snapshotRef.current = snapshot;
  }, [snapshot]);
  const hasSnapshot = snapshot !== null;
  const tasksVersion = snapshot?.entity_versions?.tasks;
  const runtimeAlive = snapshot?.runtime?.alive === true;
  const pendingSpecCount = pendingSpecTaskIds.length;
  useEffect(() => {
    const current = snapshotRef.current;
    if (tab !== 'board' || !hasSnapshot || !current) return undefined;
    const timer = setInterval(() => {
      boardLoad().catch(fail);
    }, boardPollInterval(current));
    return () => clearInterval(timer);
  }, [tab, hasSnapshot, tasksVersion, runtimeAlive, selectedTaskId, pendingSpecCount, boardLoad, fail]);

  /**
   * Marks the work pending, clears the notice, runs the work and shows its failure in the notice.
   * Resolves true when the work succeeded.
   */
  const track = useCallback(
    async (setPending: (pending: boolean) => void, work: () => Promise<void>): Promise<boolean> => {
      setPending(true);
      setError(null);
      try {
        await work();
        return true;
      } catch (failure) {
        fail(failure);
        return false;
      } finally {
        setPending(false);
      }
    },
    [fail],
  );

  const run = useCallback<RunAction>(
    (action, key = GLOBAL_ACTION) =>
      track(
        (pending) => setPendingAction(pending ? key : null),
        async () => {
          await action();
          await fullLoad();
        },
      ),
    [track, fullLoad],
  );

  const refresh = useCallback(
    () =>
      void track(setRefreshing, async () => {
        await refreshRuntimeConfig();
        await fullLoad();
      }),
    [track, fullLoad],
  );

  const runDesktopAction = useCallback(
    (key: DesktopActionKey) =>
      void track(
        (pending) => setPendingDesktopAction(pending ? key : null),
        async () => {
          await host[DESKTOP_ACTIONS[key]]();
          await refreshWithRetry(fullLoad);
        },
      ),
    [track, host, fullLoad],
  );

  const openDocument = useCallback(
    (path: string) => {
      setError(null);
      api.document(path).then(setOpenedDocument, fail);
    },
    [api, fail],
  );

  const openDocumentWithRunner = useCallback(
    (path: string) => {
      void run(async () => setOpenedDocument(await api.document(path)), GLOBAL_ACTION);
    },
    [api, run],
  );

  const filteredTasks = useMemo(
    () => (snapshot ? filterTasks(snapshot.tasks, query, filters) : []),
    [snapshot, query, filters],
  );

  const actions = useMemo<ViewActions>(
    () => ({
      run,
      setQuery,
      setFilters,
      setSelectedTaskId,
      setSelectedScheduleId,
      setPendingSpecTaskIds,
      openDocument,
      setOpenedDocument,
      openDocumentWithRunner,
      setMemoryFilter,
      refresh: fullLoad,
    }),
    [run, openDocument, openDocumentWithRunner, fullLoad],
  );
  const language = useMemo<ViewLanguage>(() => ({ t, locale }), [t, locale]);
  const documents = useMemo(
    () => (snapshot ? [...snapshot.reports, ...snapshot.dashboards] : []),
    [snapshot],
  );

  const sidebar = <Sidebar tab={tab} onTab={setTab} t={t} />;

  if (!snapshot) {
    return (
      <div class="app-shell" data-phase="connecting">
        {sidebar}
        <main class="main connecting">
          <EmptyState title={t('app.connecting')} detail={error ?? t('app.loading')} />
        </main>
      </div>
    );
  }

  const data: ViewData = {
    snapshot,
    busy: pendingAction !== null,
    pendingAction,
    query,
    filters,
    filteredTasks,
    selectedTask: snapshot.tasks.find((task) => task.id === selectedTaskId) ?? null,
    selectedSchedule: snapshot.schedules.find((schedule) => schedule.id === selectedScheduleId) ?? null,
    pendingSpecTaskIds,
    reportsTitle: t('nav.reports'),
    documents,
    openedDocument,
    memoryFilter,
    roleTemplates,
  };
  const View = views[tab];
  const viewerOverView = openedDocument !== null && !TABS_WITH_OWN_VIEWER.includes(tab);

  return (
    <div class="app-shell" data-phase="ready">
      {sidebar}
      <main class="main">
        <Topbar
          title={t(tabInfo(tab).label)}
          t={t}
          locale={locale}
          onLocale={setLocale}
          desktop={inDesktopHost()}
          runtimeAlive={runtimeAlive}
          pendingDesktopAction={pendingDesktopAction}
          onDesktopAction={runDesktopAction}
          refreshing={refreshing}
          onRefresh={refresh}
        />
        {error !== null && <ErrorNotice text={error} />}
        <View data={data} actions={actions} language={language} />
        {viewerOverView && <DocumentViewer document={openedDocument} onChange={setOpenedDocument} t={t} />}
      </main>
    </div>
  );
}
