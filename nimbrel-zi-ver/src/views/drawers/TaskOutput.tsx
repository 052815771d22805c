import { useState } from 'preact/hooks';
import { fillPlaceholders, type Translate } from 'src/i18n';
import type { Task } from '../../model/types';
import { OutputPanel } from './OutputPanel';

/**
 * The attempt's output in the drawer: open and live while the task runs, and still open with its text
 * once the run ends; folded for a finished attempt until the person unfolds it.
 */
export function TaskOutput({ task, t }: { task: Task; t: Translate }) {
  const live = task.status === 'running';
  const [unfolded, setUnfolded] = useState(live);
  const [attempt, setAttempt] = useState<number | null>(null);
  // Seen live once, the panel stays open: the run ending must not take away what the person reads.
  const [seenLive, setSeenLive] = useState(live);
  if (live && !seenLive) setSeenLive(true);
  if (!live && task.attempt_count === 0) return null;
  const open = live || seenLive || unfolded;
  const heading = `${t('output.title')} · ${fillPlaceholders(t('output.attempt'), {
    attempt: attempt ?? task.attempt_count,
  })}`;
  return (
    <details
      class="detail-section task-output-section"
      data-testid="task-output"
      open={open}
      onToggle={(event) => {
        const nowOpen = (event.currentTarget as HTMLDetailsElement).open;
        setUnfolded(nowOpen);
        if (!nowOpen) setSeenLive(false);
      }}
    >
      <summary>{heading}</summary>
      <OutputPanel taskId={task.id} live={live} enabled={open} t={t} onAttempt={setAttempt} />
    </details>
  );
}
