import type { Translate } from 'src/i18n';
import type { Task } from '../../model/types';
import { fill } from '../drawers/changes/words';

/** The branch state a card shows: open with its commit count, conflicts, merged or discarded. */
export function branchMark(task: Task, t: Translate): { text: string; tone: string } | null {
  const branch = task.branch;
  if (!branch || branch.state === 'none') return null;
  if (branch.state === 'merged') return { text: t('changes.state.merged'), tone: 'merged' };
  if (branch.state === 'discarded') return { text: t('changes.state.discarded'), tone: 'discarded' };
  if (branch.conflicts > 0) return { text: t('changes.state.conflicts'), tone: 'conflicts' };
  return { text: fill(t, 'changes.openAhead', { count: branch.ahead }), tone: 'open' };
}

/** What all the task's attempts cost, in US dollars in the UI's number format; none when nothing was spent. */
export function taskCost(task: Task, t: Translate): string | null {
  const cost = task.cost_usd ?? 0;
  if (!(cost > 0)) return null;
  const format = new Intl.NumberFormat(t('locale.current'), {
    style: 'currency',
    currency: 'USD',
    maximumFractionDigits: 2,
  });
  return format.format(cost);
}

/** The review line of a card: its branch state and its total cost, when it has either. */
export function CardReview({ task, t }: { task: Task; t: Translate }) {
  const mark = branchMark(task, t);
  const cost = taskCost(task, t);
  if (!mark && !cost) return null;
  return (
    <span class="card-meta card-review">
      {mark ? <span class={`branch-mark branch-${mark.tone}`}>{mark.text}</span> : <span />}
      {cost && (
        <span>
          {t('changes.cost')} {cost}
        </span>
      )}
    </span>
  );
}

/** A key that moves whenever what `CardReview` shows moves. */
export function cardReviewKey(task: Task): string {
  const branch = task.branch;
  return `${branch?.state ?? ''}/${branch?.ahead ?? ''}/${branch?.conflicts ?? ''}/${task.cost_usd ?? ''}`;
}
