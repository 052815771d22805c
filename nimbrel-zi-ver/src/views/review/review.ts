import type { DocumentSummary, Snapshot } from '../../model/types';

export interface ReviewItem {
  report: DocumentSummary;
  title: string;
}

/**
 * Reports waiting for the person: those of tasks still in `reported` (not yet archived or sent back),
 * written after `seenAt` (every one when the person never looked), newest first.
 */
export function reportsToReview(
  snapshot: Pick<Snapshot, 'reports' | 'tasks'>,
  seenAt: number | null,
): ReviewItem[] {
  const reported = new Map(
    snapshot.tasks.filter((task) => task.status === 'reported').map((task) => [task.id, task]),
  );
  const items: { item: ReviewItem; at: number }[] = [];
  for (const report of snapshot.reports) {
    const task = report.task_id ? reported.get(report.task_id) : undefined;
    const at = Date.parse(report.updated_at);
    if (!task || (seenAt !== null && !(at > seenAt))) continue;
    items.push({ item: { report, title: task.title }, at: Number.isNaN(at) ? 0 : at });
  }
  return items.sort((left, right) => right.at - left.at).map(({ item }) => item);
}
