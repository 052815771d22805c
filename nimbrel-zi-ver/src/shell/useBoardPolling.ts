import { useEffect, useRef } from 'preact/hooks';
import { boardPollInterval } from '../model/snapshot';
import type { Snapshot } from '../model/types';
import { usePollNow } from './usePollNow';

export interface BoardPollingInput {
  /** The board is shown and the page is visible. */
  active: boolean;
  snapshot: Snapshot | null;
  selectedTaskId: string | null;
  pendingSpecCount: number;
  boardLoad: () => Promise<void>;
  fail: (failure: unknown) => void;
}

/**
 * Polls the board while `active`, once at once when it becomes active again. The period is worked out
 * when the timer starts, and the timer starts afresh when the tasks version, the runtime's alive flag,
 * the selected task or the pending-spec count changes; any other change of the snapshot leaves the
 * running timer alone.
 */
export function useBoardPolling({
  active,
  snapshot,
  selectedTaskId,
  pendingSpecCount,
  boardLoad,
  fail,
}: BoardPollingInput): void {
  const snapshotRef = useRef(snapshot);
  useEffect(() => {
    snapshotRef.current = snapshot;
  }, [snapshot]);
  const hasSnapshot = snapshot !== null;
  const tasksVersion = snapshot?.entity_versions?.tasks;
  const runtimeAlive = snapshot?.runtime?.alive === true;
  usePollNow(active, () => {
    if (snapshotRef.current) boardLoad().catch(fail);
  });
  useEffect(() => {
    const current = snapshotRef.current;
    if (!active || !hasSnapshot || !current) return undefined;
    const timer = setInterval(() => {
      boardLoad().catch(fail);
    }, boardPollInterval(current));
    return () => clearInterval(timer);
  }, [active, hasSnapshot, tasksVersion, runtimeAlive, selectedTaskId, pendingSpecCount, boardLoad, fail]);
}

/** How often the views other than the board poll the snapshot; a 304 answer costs nothing. */
export const SNAPSHOT_POLL_MS = 2000;

/**
 * Polls the snapshot with its ETag while `active` (every tab but the board, which polls its own
 * smaller update, and only while the page is visible), once at once when it becomes active. An
 * unchanged snapshot answers 304 and costs nothing.
 */
export function useSnapshotPolling(
  active: boolean,
  snapshotPoll: () => Promise<void>,
  fail: (failure: unknown) => void,
): void {
  usePollNow(active, () => void snapshotPoll().catch(fail));
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => {
      snapshotPoll().catch(fail);
    }, SNAPSHOT_POLL_MS);
    return () => clearInterval(timer);
  }, [active, snapshotPoll, fail]);
}
