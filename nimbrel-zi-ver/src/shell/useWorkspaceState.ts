import { useCallback, useState } from 'preact/hooks';
import type { ApiClient } from '../api/client';
import { keepPendingSpecIds, mergeBoard, pruneSelection } from '../model/snapshot';
import type { Snapshot } from '../model/types';
import { LoadOrder } from './load-order';
import type { Notice } from './useNotice';

/**
 * The snapshot with the selections and pending specs kept beside it, and the loads that replace it: the
 * full load and the two polls. Answers are used in the order their loads were requested (`LoadOrder`).
 */
export type WorkspaceApi = Pick<ApiClient, 'snapshot' | 'board'> & Partial<Pick<ApiClient, 'pollSnapshot'>>;

export function useWorkspaceState(api: WorkspaceApi, notice: Notice) {
  const { clearPoll } = notice;
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [selectedScheduleId, setSelectedScheduleId] = useState<string | null>(null);
  const [pendingSpecTaskIds, setPendingSpecTaskIds] = useState<string[]>([]);
  const [order] = useState(() => new LoadOrder());

  const replace = useCallback((next: Snapshot) => {
    setSnapshot(next);
    setSelectedTaskId((id) => pruneSelection(id, next.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, next.schedules));
  }, []);

  /** Full load: the whole snapshot, then selections that name no record are cleared. */
  const fullLoad = useCallback(async () => {
    const ticket = order.take('full');
    const next = await api.snapshot();
    clearPoll();
    if (ticket.use()) replace(next);
  }, [api, clearPoll, order, replace]);

  /** Snapshot poll of the other views: an unchanged snapshot (304) costs no parse and no render. */
  const snapshotPoll = useCallback(async () => {
    if (!api.pollSnapshot) return;
    const ticket = order.take('poll');
    const next = await api.pollSnapshot();
    clearPoll();
    if (next !== null && ticket.use()) replace(next);
  }, [api, clearPoll, order, replace]);

  /** Board load: the polled part folded into the snapshot; an unchanged board leaves every state as it is. */
  const boardLoad = useCallback(async () => {
    const ticket = order.take('poll');
    const update = await api.board();
    clearPoll();
    if (update === null || !ticket.use()) return;
    setSnapshot((current) => mergeBoard(current, update));
    setPendingSpecTaskIds((ids) => keepPendingSpecIds(ids, update.tasks));
    setSelectedTaskId((id) => pruneSelection(id, update.tasks));
    setSelectedScheduleId((id) => pruneSelection(id, update.schedules));
  }, [api, clearPoll, order]);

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
