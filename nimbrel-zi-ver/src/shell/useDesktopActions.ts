import { useCallback, useState } from 'preact/hooks';
import type { HostClient } from '../api/host';
import { refreshRuntimeConfig } from '../api/runtime-config';
import type { DesktopActionKey } from './DesktopMenu';
import { refreshWithRetry } from './refresh';
import type { TrackWork } from './useActionRunner';

export type DesktopHost = Pick<HostClient, 'openHqFolder' | 'openRuntimeLog' | 'restart'>;

const DESKTOP_ACTIONS: Record<DesktopActionKey, keyof DesktopHost> = {
  'open-hq': 'openHqFolder',
  'open-log': 'openRuntimeLog',
  restart: 'restart',
};

/** The top bar's refresh and the desktop menu's host commands, each followed by a full load. */
export function useDesktopActions(host: DesktopHost, fullLoad: () => Promise<void>, track: TrackWork) {
  const [refreshing, setRefreshing] = useState(false);
  const [pendingDesktopAction, setPendingDesktopAction] = useState<DesktopActionKey | null>(null);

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

  return { refreshing, refresh, pendingDesktopAction, runDesktopAction };
}
