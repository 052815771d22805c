import { useCallback, useEffect, useState } from 'preact/hooks';
import type { ApiClient } from '../api/client';
import { keepPendingSpecIds, mergeBoard, pruneSelection } from '../model/snapshot';
import type { Snapshot } from '../model/types';
import type { Notice } from './useNotice';

/**
 * The snapshot with the selections and pending specs kept beside it, and the two loads that replace
 * it: the full load (run once at the start) and the board load the poll uses.
 */
export type WorkspaceApi = Pick<ApiClient, 'snapshot' | 'board'> & Partial<Pick<ApiClient, 'pollSnapshot'>>;

export function useWorkspaceState(api: WorkspaceApi, notice: Notice) {
  const { clear, fail } = notice;
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [selectedScheduleId, setSelectedScheduleId] = useState<string | null>(null);
  const [pendingSpecTaskIds, setPendingSpecTaskIds] = useState<string[]>([]);

  const replace = useCallback((next: Snapshot) => {
    setSnapshot(next);
    setSelectedTaskId((id) => pruneSelection(id, next.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, next.schedules));
  }, []);

  /** Full load: the whole snapshot, then selections that name no record are cleared. */
  const fullLoad = useCallback(async () => {
    clear();
    replace(await api.snapshot());
  }, [api, clear, replace]);

  /** Snapshot poll of the other views: an unchanged snapshot (304) costs no parse and no render. */
  const snapshotPoll = useCallback(async () => {
    if (!api.pollSnapshot) return;
    clear();
    const next = await api.pollSnapshot();
    if (next !== null) replace(next);
  }, [api, clear, replace]);

  /** Board load: the polled part folded into the snapshot; an unchanged board leaves every state as it is. */
  const boardLoad = useCallback(async () => {
    clear();
    const update = await api.board();
    if (update === null) return;
    setSnapshot((current) => mergeBoard(current, update));
    setPendingSpecTaskIds((ids) => keepPendingSpecIds(ids, update.tasks));
    setSelectedTaskId((id) => pruneSelection(id, update.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, update.schedules));
  }, [api, clear]);

  useEffect(() => {
    fullLoad().catch(fail);
  }, [fullLoad, fail]);

  return {
    snapshot,
    selectedTaskId,
    setSelectedTaskId,
    selectedScheduleId,
    setSelectedScheduleId,
    pendingSpecTaskIds,
    setPendingSpecTaskIds,
    fullLoad,
    boardLoad,
    snapshotPoll,
  };
}
