import type { ComponentType } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import { createTranslator, initialLocale, type Locale } from 'src/i18n';
import { api as defaultApi, type ApiClient } from '../api/client';
import { inDesktopHost } from '../api/globals';
import { host as defaultHost } from '../api/host';
import { DocumentViewer } from '../document-viewer/DocumentViewer';
import { EMPTY_FILTERS, filterTasks, type BoardFilters } from '../model/board-filter';
import { VIEWS } from '../views/registry';
import { NoticeContext } from '../widgets/notice-context';
import { describeFailure } from '../format/service-failure';
import { ConnectingScreen } from './ConnectingScreen';
import { ErrorNotice } from './ErrorNotice';
import { buildRoleTemplates } from './role-templates';
import { Sidebar } from './Sidebar';
import { INITIAL_TAB, TABS_WITH_OWN_VIEWER, tabInfo, type TabId } from './tabs';
import { RuntimeControl } from './RuntimeControl';
import { Topbar } from './Topbar';
import { useActionRunner } from './useActionRunner';
import { useBoardPolling, useSnapshotPolling } from './useBoardPolling';
import { useDesktopActions, type DesktopHost } from './useDesktopActions';
import { useDocumentOpening } from './useDocumentOpening';
import { useDocumentVisible } from './useDocumentVisible';
import { useFirstLoad } from './useFirstLoad';
import { useFrameLateValue } from './useFrameLateValue';
import { useNotice } from './useNotice';
import { useWorkspaceState, type WorkspaceApi } from './useWorkspaceState';
import {
  EMPTY_MEMORY_FILTER,
  type MemoryFilter,
  type ViewActions,
  type ViewData,
  type ViewLanguage,
  type ViewProps,
} from './view-props';

export interface WorkspaceAppProps {
  /** Injected for tests; the real clients otherwise. */
  api?: WorkspaceApi & Pick<ApiClient, 'document'>;
  host?: DesktopHost;
  languageTag?: string;
  views?: Readonly<Record<TabId, ComponentType<ViewProps>>>;
}

/** The root of the workspace UI: puts the shell's hooks together and hands their state to the views. */
export function WorkspaceApp({
  api = defaultApi,
  host = defaultHost,
  languageTag,
  views = VIEWS,
}: WorkspaceAppProps) {
  const [tab, setTab] = useState<TabId>(INITIAL_TAB);
  const [query, setQuery] = useState('');
  const [filters, setFilters] = useState<BoardFilters>(EMPTY_FILTERS);
  const [memoryFilter, setMemoryFilter] = useState<MemoryFilter>(EMPTY_MEMORY_FILTER);
  const [locale, setLocale] = useState<Locale>(() => initialLocale(languageTag));

  const notice = useNotice();
  const workspace = useWorkspaceState(api, notice);
  const { snapshot, fullLoad } = workspace;
  const { pendingAction, track, run } = useActionRunner(fullLoad, notice);
  const desktop = useDesktopActions(host, fullLoad, track);
  const documents = useDocumentOpening(api, run, notice);
  const connection = useFirstLoad(fullLoad, snapshot !== null);
  const visible = useDocumentVisible();
  useBoardPolling({
    active: tab === 'board' && visible,
    snapshot,
    selectedTaskId: workspace.selectedTaskId,
    pendingSpecCount: workspace.pendingSpecTaskIds.length,
    boardLoad: workspace.boardLoad,
    fail: notice.failPoll,
  });
  useSnapshotPolling(
    tab !== 'board' && visible && snapshot !== null,
    workspace.snapshotPoll,
    notice.failPoll,
  );

  const t = useMemo(() => createTranslator(locale), [locale]);
  const roleTemplates = useMemo(() => buildRoleTemplates(t), [t]);
  const boardQuery = useFrameLateValue(query);
  const filteredTasks = useMemo(
    () => (snapshot ? filterTasks(snapshot.tasks, boardQuery, filters) : []),
    [snapshot, boardQuery, filters],
  );
  const documentList = useMemo(
    () => (snapshot ? [...snapshot.reports, ...snapshot.dashboards] : []),
    [snapshot],
  );
  const { setSelectedTaskId, setSelectedScheduleId, setPendingSpecTaskIds } = workspace;
  const { openDocument, setOpenedDocument, openDocumentWithRunner } = documents;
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
      openTab: setTab,
    }),
    [
      run,
      setSelectedTaskId,
      setSelectedScheduleId,
      setPendingSpecTaskIds,
      openDocument,
      setOpenedDocument,
      openDocumentWithRunner,
      fullLoad,
    ],
  );
  const language = useMemo<ViewLanguage>(() => ({ t, locale }), [t, locale]);

  const sidebar = <Sidebar tab={tab} onTab={setTab} t={t} />;

  if (!snapshot) {
    return (
      <div class="app-shell" data-phase="connecting">
        {sidebar}
        <ConnectingScreen
          failure={connection.failure}
          attempting={connection.attempting}
          onRetry={() => void connection.retry()}
          t={t}
        />
      </div>
    );
  }

  const { openedDocument } = documents;
  const data: ViewData = {
    snapshot,
    busy: pendingAction !== null,
    pendingAction,
    query,
    filters,
    filteredTasks,
    selectedTask: snapshot.tasks.find((task) => task.id === workspace.selectedTaskId) ?? null,
    selectedSchedule:
      snapshot.schedules.find((schedule) => schedule.id === workspace.selectedScheduleId) ?? null,
    pendingSpecTaskIds: workspace.pendingSpecTaskIds,
    reportsTitle: t('nav.reports'),
    documents: documentList,
    openedDocument,
    memoryFilter,
    roleTemplates,
  };
  const View = views[tab];
  const viewerOverView = openedDocument !== null && !TABS_WITH_OWN_VIEWER.includes(tab);

  const shownNotice = notice.error && { text: describeFailure(notice.error.failure, t), t };

  return (
    <NoticeContext.Provider value={shownNotice}>
      <div class="app-shell" data-phase="ready">
        {sidebar}
        <main class="main">
          <Topbar
            title={t(tabInfo(tab).label)}
            t={t}
            locale={locale}
            onLocale={setLocale}
            desktop={inDesktopHost()}
            runtime={
              <RuntimeControl
                runtime={snapshot.runtime}
                version={snapshot.entity_versions?.runtime}
                run={run}
                pendingAction={pendingAction}
                t={t}
              />
            }
            pendingDesktopAction={desktop.pendingDesktopAction}
            onDesktopAction={desktop.runDesktopAction}
            refreshing={desktop.refreshing}
            onRefresh={desktop.refresh}
          />
          {shownNotice && <ErrorNotice text={shownNotice.text} t={t} onDismiss={notice.clear} />}
          <View data={data} actions={actions} language={language} />
          {viewerOverView && <DocumentViewer document={openedDocument} onChange={setOpenedDocument} t={t} />}
        </main>
      </div>
    </NoticeContext.Provider>
  );
}
