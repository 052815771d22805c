import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { useEffect } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BoardUpdate, DocumentContent, Snapshot } from '../model/types';
import { fakeHost } from '../test/fakes';
import { makeBoard, makeSnapshot, makeTask } from '../test/fixtures';
import { VIEWS } from '../views/registry';
import type { ViewProps } from './view-props';
import { WorkspaceApp } from './WorkspaceApp';

interface FakeApi {
  snapshot: ReturnType<typeof vi.fn<() => Promise<Snapshot>>>;
  board: ReturnType<typeof vi.fn<() => Promise<BoardUpdate | null>>>;
  document: ReturnType<typeof vi.fn<(path: string) => Promise<DocumentContent>>>;
  pollSnapshot: ReturnType<typeof vi.fn<() => Promise<Snapshot | null>>>;
}

function fakeApi(snapshot: Snapshot = makeSnapshot()): FakeApi {
  return {
    snapshot: vi.fn(async () => snapshot),
    board: vi.fn(async () => makeBoard({ runtime: snapshot.runtime, tasks: snapshot.tasks })),
    document: vi.fn(async (path: string) => ({
      path,
      title: 'Task Report',
      markdown: '## summary\nAll done',
    })),
    pollSnapshot: vi.fn(async () => null),
  };
}

/** The props the shell last handed to the board, so tests can act as a view would. */
const handed: { props: ViewProps | null; renders: number } = { props: null, renders: 0 };
function ProbeView(props: ViewProps) {
  useEffect(() => {
    handed.props = props;
    handed.renders += 1;
  });
  return <p data-testid="probe">{props.data.busy ? 'busy' : 'idle'}</p>;
}

function renderApp(
  api: FakeApi,
  options: { languageTag?: string; host?: Parameters<typeof WorkspaceApp>[0]['host'] } = {},
) {
  const views = { ...VIEWS, board: ProbeView, command: ProbeView };
  return render(
    <WorkspaceApp api={api} languageTag={options.languageTag ?? 'en-US'} host={options.host} views={views} />,
  );
}

afterEach(() => {
  vi.useRealTimers();
  handed.props = null;
  handed.renders = 0;
});

describe('connecting phase', () => {
  it('shows the connecting state with the sidebar and no top bar until the first load succeeds', async () => {
    const api = fakeApi();
    let resolve: (snapshot: Snapshot) => void = () => {};
    api.snapshot.mockReturnValueOnce(new Promise((r) => (resolve = r)));
    renderApp(api);
    expect(screen.getByText('Connecting to Runtime Control API')).toBeInTheDocument();
    expect(screen.getByText('Loading local HQ state...')).toBeInTheDocument();
    expect(screen.queryByTestId('refresh')).toBeNull();
    fireEvent.click(screen.getByTestId('nav-help'));
    expect(screen.getByTestId('nav-help')).toHaveClass('active');
    await act(async () => resolve(makeSnapshot()));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Help Center');
  });

  const tick = async (ms: number) => {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  };

  it('says what failed and tries again with a growing wait, or at once on Retry', async () => {
    vi.useFakeTimers();
    const api = fakeApi();
    api.snapshot.mockRejectedValue(new Error('Runtime Control API request failed: refused'));
    renderApp(api);
    await tick(0);
    expect(screen.getByTestId('connect-failure')).toHaveTextContent('The local service cannot be reached.');
    expect(screen.getByTestId('connect-failure')).toHaveTextContent('refused');
    expect(screen.queryByTestId('refresh')).toBeNull();
    await tick(1000);
    expect(api.snapshot).toHaveBeenCalledTimes(2);
    await tick(1999);
    expect(api.snapshot).toHaveBeenCalledTimes(2);
    api.snapshot.mockResolvedValue(makeSnapshot());
    fireEvent.click(screen.getByTestId('connect-retry'));
    await tick(0);
    expect(api.snapshot).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('heading', { level: 1 })).toBeInTheDocument();
    await tick(60000);
    expect(api.snapshot).toHaveBeenCalledTimes(3);
  });
});

describe('full layout', () => {
  it.each([
    [false, 'Runtime stopped', 'warn'],
    [true, 'Runtime alive', 'ok'],
  ])('outside the host shows the runtime pill for alive=%s', async (alive, text, tone) => {
    renderApp(fakeApi(makeSnapshot({ runtime: { alive } })));
    const pill = await screen.findByTestId('runtime-pill');
    expect(pill).toHaveTextContent(text);
    expect(pill).toHaveClass('runtime-pill', tone);
    expect(screen.queryByRole('button', { name: 'Desktop' })).toBeNull();
    expect(screen.getByText('Local AI firm workspace')).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Work Board');
  });

  it.each([
    ['zh-TW', '工作看板'],
    ['zh-Hans-CN', '工作看板'],
    ['ja-JP', 'ワークボード'],
    ['fr-FR', 'Work Board'],
    ['ZH', 'Work Board'],
  ])('starts in the language of the tag %s', async (languageTag, title) => {
    renderApp(fakeApi(), { languageTag });
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent(title);
  });

  it('switches every text when another language is chosen', async () => {
    renderApp(fakeApi());
    const select = await screen.findByRole('combobox', { name: 'Switch language' });
    expect([...(select as HTMLSelectElement).options].map((o) => [o.value, o.text])).toEqual([
      ['zh-CN', 'Chinese'],
      ['ja', 'Japanese'],
      ['en', 'English'],
    ]);
    fireEvent.change(select, { target: { value: 'ja' } });
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('ワークボード');
    expect(screen.getByTestId('nav-help')).toHaveTextContent('ヘルプ');
    expect(screen.getByTestId('locale-select')).toHaveDisplayValue('日本語');
    expect(screen.getByTestId('locale-select')).toHaveAccessibleName(/./);
    expect(document.documentElement.lang).not.toBe('ja');
  });

  it('reloads only the snapshot when refreshed in a plain browser', async () => {
    const api = fakeApi();
    renderApp(api);
    fireEvent.click(await screen.findByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(api.snapshot).toHaveBeenCalledTimes(2));
    expect(api.board).not.toHaveBeenCalled();
  });
});

describe('action runner', () => {
  it('reloads the snapshot before busy clears and resolves true after a successful action', async () => {
    const api = fakeApi();
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    let finishAction: () => void = () => {};
    let finishReload: (snapshot: Snapshot) => void = () => {};
    api.snapshot.mockReturnValueOnce(new Promise((r) => (finishReload = r)));
    let running!: Promise<boolean>;
    act(() => {
      running = handed.props!.actions.run(() => new Promise<void>((r) => (finishAction = r)), 'task:t1:spec');
    });
    expect(screen.getByTestId('probe')).toHaveTextContent('busy');
    expect(handed.props!.data.pendingAction).toBe('task:t1:spec');
    await act(async () => finishAction());
    // The action is done but its reload is not: still busy, still pending.
    expect(api.snapshot).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('probe')).toHaveTextContent('busy');
    expect(handed.props!.data.pendingAction).toBe('task:t1:spec');
    let outcome: boolean | undefined;
    await act(async () => {
      finishReload(makeSnapshot({ tasks: [makeTask({ id: 'reloaded' })] }));
      outcome = await running;
    });
    expect(outcome).toBe(true);
    expect(handed.props!.data.snapshot.tasks.map((task) => task.id)).toEqual(['reloaded']);
    expect(screen.getByTestId('probe')).toHaveTextContent('idle');
    expect(handed.props!.data.pendingAction).toBeNull();
  });

  it('resolves false when the reload after a successful action fails', async () => {
    const api = fakeApi();
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    api.snapshot.mockRejectedValueOnce(new Error('Request failed: 500'));
    let outcome: boolean | undefined;
    await act(async () => {
      outcome = await handed.props!.actions.run(async () => undefined);
    });
    expect(outcome).toBe(false);
    expect(screen.getByTestId('error-notice')).toHaveTextContent('Request failed: 500');
  });

  it("shows the service's message and does not reload when the action fails", async () => {
    const api = fakeApi();
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    let outcome: boolean | undefined;
    await act(async () => {
      outcome = await handed.props!.actions.run(() => Promise.reject(new Error('Version conflict')));
    });
    expect(outcome).toBe(false);
    expect(screen.getByTestId('error-notice')).toHaveTextContent('Version conflict');
    expect(api.snapshot).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('probe')).toHaveTextContent('idle');
  });

  it('shows a plain-string failure as it is and clears the notice on the next action', async () => {
    renderApp(fakeApi());
    await waitFor(() => expect(handed.props).not.toBeNull());
    await act(async () => {
      await handed.props!.actions.run(() => Promise.reject('poisoned lock: another task failed inside'));
    });
    expect(screen.getByTestId('error-notice')).toHaveTextContent('poisoned lock: another task failed inside');
    await act(async () => {
      await handed.props!.actions.run(async () => undefined);
    });
    expect(screen.queryByTestId('error-notice')).toBeNull();
  });

  it('clears a selected task that the reloaded snapshot no longer has', async () => {
    const api = fakeApi(makeSnapshot({ tasks: [makeTask({ id: 't1' })] }));
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    act(() => handed.props!.actions.setSelectedTaskId('t1'));
    expect(handed.props!.data.selectedTask?.id).toBe('t1');
    api.snapshot.mockResolvedValue(makeSnapshot({ tasks: [] }));
    await act(async () => {
      await handed.props!.actions.run(async () => undefined);
    });
    expect(handed.props!.data.selectedTask).toBeNull();
  });
});

describe('document viewer over the views', () => {
  it('shows a document opened from the board over it and in the reports view after switching', async () => {
    const api = fakeApi();
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    act(() => handed.props!.actions.openDocument('reports/task-1.md'));
    const dialog = await screen.findByRole('dialog', { name: 'Task Report' });
    expect(within(dialog).getByText('reports/task-1.md')).toBeInTheDocument();
    expect(within(dialog).getByRole('heading', { level: 2, name: 'Summary' })).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('nav-reports'));
    expect(await screen.findByRole('dialog', { name: 'Task Report' })).toBeInTheDocument();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows a failed document open in the notice and keeps the viewer closed', async () => {
    const api = fakeApi();
    api.document.mockRejectedValue(new Error('Path is outside the document roots'));
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    act(() => handed.props!.actions.openDocument('../etc/passwd'));
    expect(await screen.findByTestId('error-notice')).toHaveTextContent('Path is outside the document roots');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(api.snapshot).toHaveBeenCalledTimes(1);
  });
});

describe('stale document answers', () => {
  /** A document service whose answers the test releases one by one, in any order. */
  function slowDocuments(api: FakeApi) {
    const answers = new Map<string, () => void>();
    api.document.mockImplementation(
      (path) =>
        new Promise((resolve) =>
          answers.set(path, () => resolve({ path, title: `Doc ${path}`, markdown: path })),
        ),
    );
    return async (path: string) => act(async () => answers.get(path)!());
  }

  it.each(['openDocument', 'openDocumentWithRunner'] as const)(
    'shows the document asked for last when the first answer arrives last (%s)',
    async (open) => {
      const api = fakeApi();
      const release = slowDocuments(api);
      renderApp(api);
      await waitFor(() => expect(handed.props).not.toBeNull());
      act(() => handed.props!.actions[open]('a.md'));
      act(() => handed.props!.actions[open]('b.md'));
      await release('b.md');
      await release('a.md');
      expect(await screen.findByRole('dialog', { name: 'Doc b.md' })).toBeInTheDocument();
      expect(screen.queryByRole('dialog', { name: 'Doc a.md' })).toBeNull();
    },
  );

  it('keeps the viewer closed when an answer arrives after it was closed', async () => {
    const api = fakeApi();
    const release = slowDocuments(api);
    renderApp(api);
    await waitFor(() => expect(handed.props).not.toBeNull());
    act(() => handed.props!.actions.openDocument('a.md'));
    act(() => handed.props!.actions.setOpenedDocument(null));
    await release('a.md');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('board polling', () => {
  /** Moves the fake clock on and lets the renders it causes settle. */
  async function advance(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  async function startOnBoard(api: FakeApi) {
    vi.useFakeTimers();
    renderApp(api);
    await advance(0);
    expect(screen.getByTestId('probe')).toBeInTheDocument();
  }

  it('polls every 6000 ms while idle and every 2000 ms once a task is assigned', async () => {
    const api = fakeApi(makeSnapshot({ tasks: [makeTask({ id: 't1', status: 'spec' })] }));
    await startOnBoard(api);
    await advance(5999);
    expect(api.board).toHaveBeenCalledTimes(0);
    api.board.mockResolvedValue(
      makeBoard({ tasks: [makeTask({ id: 't1', status: 'assigned' })], entity_versions: { tasks: 2 } }),
    );
    await advance(1);
    expect(api.board).toHaveBeenCalledTimes(1);
    await advance(2000);
    expect(api.board).toHaveBeenCalledTimes(2);
    await advance(4000);
    expect(api.board).toHaveBeenCalledTimes(4);
  });

  it('polls every 2000 ms while the runtime is alive', async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true } }));
    await startOnBoard(api);
    await advance(6000);
    expect(api.board).toHaveBeenCalledTimes(3);
  });

  it('keeps the period worked out at the start while nothing that restarts the timer changes', async () => {
    const api = fakeApi(makeSnapshot({ tasks: [makeTask({ id: 't1', status: 'spec' })] }));
    api.board.mockResolvedValue(makeBoard({ tasks: [makeTask({ id: 't1', status: 'running' })] }));
    await startOnBoard(api);
    await advance(12000);
    expect(api.board).toHaveBeenCalledTimes(2);
  });

  it('polls the snapshot, not the board, on other tabs every 2000 ms, and an unchanged one renders nothing', async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true } }));
    await startOnBoard(api);
    fireEvent.click(screen.getByTestId('nav-command'));
    await advance(0);
    const renders = handed.renders;
    // One poll at once on the switch, then one every 2000 ms.
    await advance(10000);
    expect(api.board).not.toHaveBeenCalled();
    expect(api.pollSnapshot).toHaveBeenCalledTimes(6);
    expect(handed.renders).toBe(renders);
    api.pollSnapshot.mockResolvedValueOnce(
      makeSnapshot({ runtime: { alive: true }, tasks: [makeTask({ id: 'new-one' })] }),
    );
    await advance(2000);
    expect(handed.props!.data.snapshot.tasks.map((task) => task.id)).toEqual(['new-one']);
    fireEvent.click(screen.getByTestId('nav-board'));
    await advance(0);
    expect(api.board).toHaveBeenCalledTimes(1);
  });

  it('keeps a failing poll in the notice, announced once, until a poll succeeds', async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true } }));
    api.board.mockRejectedValueOnce(new Error('Request failed: 500'));
    api.board.mockRejectedValueOnce(new Error('Request failed: 500'));
    await startOnBoard(api);
    await advance(2000);
    const notice = screen.getByTestId('error-notice');
    expect(notice).toHaveTextContent('Request failed: 500');
    await advance(2000);
    // The same element: a screen reader is not told again.
    expect(screen.getByTestId('error-notice')).toBe(notice);
    await advance(2000);
    expect(screen.queryByTestId('error-notice')).toBeNull();
  });

  it("keeps a failed action's notice through later polls until the person dismisses it", async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true } }));
    await startOnBoard(api);
    await act(async () => {
      await handed.props!.actions.run(() => Promise.reject(new Error('Cannot assign')));
    });
    api.board.mockRejectedValueOnce(new Error('Request failed: 500'));
    await advance(6000);
    expect(screen.getByTestId('error-notice')).toHaveTextContent('Cannot assign');
    fireEvent.click(within(screen.getByTestId('error-notice')).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('error-notice')).toBeNull();
  });

  it('drops a poll answer requested before the latest full load', async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true }, tasks: [makeTask({ id: 't1' })] }));
    let release: (update: BoardUpdate) => void = () => {};
    await startOnBoard(api);
    api.board.mockReturnValueOnce(new Promise((r) => (release = r)));
    await advance(2000);
    api.snapshot.mockResolvedValueOnce(
      makeSnapshot({ runtime: { alive: true }, tasks: [makeTask({ id: 't1', status: 'failed' })] }),
    );
    await act(async () => {
      await handed.props!.actions.run(async () => undefined);
    });
    await act(async () => release(makeBoard({ runtime: { alive: true }, tasks: [makeTask({ id: 't1' })] })));
    expect(handed.props!.data.snapshot.tasks[0]?.status).toBe('failed');
  });

  it('leaves the snapshot and the view alone while the board is unchanged, and folds in the next change', async () => {
    const api = fakeApi(makeSnapshot({ runtime: { alive: true }, tasks: [makeTask({ id: 't1' })] }));
    api.board.mockResolvedValue(null);
    await startOnBoard(api);
    const { snapshot } = handed.props!.data;
    const renders = handed.renders;
    await advance(6000);
    expect(api.board).toHaveBeenCalledTimes(3);
    expect(handed.renders).toBe(renders);
    expect(handed.props!.data.snapshot).toBe(snapshot);
    api.board.mockResolvedValueOnce(makeBoard({ runtime: { alive: true }, tasks: [makeTask({ id: 't2' })] }));
    await advance(2000);
    expect(handed.props!.data.snapshot.tasks.map((t) => t.id)).toEqual(['t2']);
  });

  it('folds the update into the snapshot and prunes selection and pending specs', async () => {
    const api = fakeApi(
      makeSnapshot({
        runtime: { alive: true },
        tasks: [makeTask({ id: 'i1' }), makeTask({ id: 'i2' }), makeTask({ id: 't3', status: 'running' })],
        events: [{ type: 'task.created' }],
      }),
    );
    await startOnBoard(api);
    act(() => {
      handed.props!.actions.setSelectedTaskId('t3');
      handed.props!.actions.setPendingSpecTaskIds(() => ['i1', 'i2']);
    });
    api.board.mockResolvedValue(
      makeBoard({
        runtime: { alive: true },
        tasks: [makeTask({ id: 'i1' }), makeTask({ id: 'i2', status: 'spec' })],
      }),
    );
    await advance(2000);
    expect(handed.props!.data.pendingSpecTaskIds).toEqual(['i1']);
    expect(handed.props!.data.selectedTask).toBeNull();
    expect(handed.props!.data.snapshot.tasks.map((t) => t.id)).toEqual(['i1', 'i2']);
    expect(handed.props!.data.snapshot.events).toEqual([{ type: 'task.created' }]);
  });
});

describe('inside the desktop host', () => {
  function desktopHost(restart: () => unknown = () => null) {
    window.__NIMBREL_API_BASE__ = 'http://127.0.0.1:4317';
    window.__NIMBREL_TOKEN__ = 'tok';
    const calls: string[] = [];
    const invoke = fakeHost({
      desktop_runtime_config: () => {
        calls.push('config');
        return { apiBase: 'http://127.0.0.1:4317', token: 'tok' };
      },
      open_hq_folder: () => calls.push('open-hq'),
      open_runtime_log: () => calls.push('open-log'),
      restart_nimbrel: () => {
        calls.push('restart');
        return restart();
      },
    });
    return { calls, invoke };
  }

  it('shows the desktop menu beside the runtime pill and runs an item followed by a refresh', async () => {
    const { calls } = desktopHost();
    const api = fakeApi();
    api.snapshot.mockImplementation(async () => {
      calls.push('snapshot');
      return makeSnapshot();
    });
    renderApp(api);
    const trigger = await screen.findByRole('button', { name: 'Desktop' });
    expect(screen.getByTestId('runtime-pill')).toBeInTheDocument();
    expect(trigger).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(trigger);
    expect(trigger).toHaveAttribute('aria-expanded', 'true');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open HQ folder' }));
    expect(screen.queryByRole('menu')).toBeNull();
    await waitFor(() => expect(calls).toEqual(['snapshot', 'open-hq', 'config', 'snapshot']));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Desktop' })).not.toBeDisabled());
  });

  it('closes the menu on Escape and on a press outside it', async () => {
    desktopHost();
    renderApp(fakeApi());
    const trigger = await screen.findByRole('button', { name: 'Desktop' });
    fireEvent.click(trigger);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(trigger);
    fireEvent.pointerDown(screen.getByRole('heading', { level: 1 }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('restarts through a service that is down for a while without showing an error', async () => {
    const { calls } = desktopHost();
    const api = fakeApi();
    renderApp(api);
    await screen.findByRole('button', { name: 'Desktop' });
    api.snapshot
      .mockRejectedValueOnce(new Error('Runtime Control API request failed: refused'))
      .mockRejectedValueOnce(new Error('Runtime Control API request failed: refused'));
    fireEvent.click(screen.getByRole('button', { name: 'Desktop' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Restart local service' }));
    expect(screen.getByRole('button', { name: 'Desktop' })).toHaveClass('is-loading');
    await waitFor(() => expect(api.snapshot).toHaveBeenCalledTimes(4), { timeout: 3000 });
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Desktop' })).not.toHaveClass('is-loading'),
    );
    expect(screen.queryByTestId('error-notice')).toBeNull();
    expect(calls.filter((call) => call === 'config')).toHaveLength(3);
  });

  it('shows the last error when the service stays down for all eight attempts', async () => {
    desktopHost();
    const api = fakeApi();
    renderApp(api);
    await screen.findByRole('button', { name: 'Desktop' });
    let attempt = 0;
    api.snapshot.mockImplementation(async () => {
      attempt += 1;
      throw new Error(`down ${attempt}`);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Desktop' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Restart local service' }));
    expect(await screen.findByTestId('error-notice', {}, { timeout: 5000 })).toHaveTextContent('down 8');
    expect(attempt).toBe(8);
  });

  it('shows the host error of a failed desktop command', async () => {
    desktopHost(() => {
      throw 'Nimbrel restart failed: port in use';
    });
    renderApp(fakeApi());
    fireEvent.click(await screen.findByRole('button', { name: 'Desktop' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Restart local service' }));
    expect(await screen.findByTestId('error-notice')).toHaveTextContent(
      'Nimbrel restart failed: port in use',
    );
  });

  it('forces a configuration fetch before the manual refresh reloads the snapshot', async () => {
    const { calls } = desktopHost();
    const api = fakeApi();
    api.snapshot.mockImplementation(async () => {
      calls.push('snapshot');
      return makeSnapshot();
    });
    renderApp(api);
    fireEvent.click(await screen.findByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(calls).toEqual(['snapshot', 'config', 'snapshot']));
    expect(api.board).not.toHaveBeenCalled();
  });
});
