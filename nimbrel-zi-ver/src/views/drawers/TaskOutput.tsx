import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { fillPlaceholders, type Translate } from 'src/i18n';
import type { Task } from '../../model/types';
import { useAttemptOutput } from './useAttemptOutput';

/** How close to the end counts as "at the end": the view follows new output only from there. */
const END_SLACK_PX = 24;

function OutputText({ text, t }: { text: string; t: Translate }) {
  const boxRef = useRef<HTMLPreElement>(null);
  const followingRef = useRef(true);
  useLayoutEffect(() => {
    const element = boxRef.current;
    if (element && followingRef.current) element.scrollTop = element.scrollHeight;
  }, [text]);
  const onScroll = () => {
    const element = boxRef.current;
    if (element)
      followingRef.current = element.scrollTop + element.clientHeight >= element.scrollHeight - END_SLACK_PX;
  };
  if (text === '') return <p class="muted">{t('output.empty')}</p>;
  return (
    <pre class="task-output" ref={boxRef} onScroll={onScroll} tabIndex={0} data-testid="task-output-text">
      {text}
    </pre>
  );
}

/**
 * The attempt's output in the drawer: live while the task runs, polled once a second; after the run,
 * folded, for the last attempt, read when unfolded.
 */
export function TaskOutput({ task, t }: { task: Task; t: Translate }) {
  const live = task.status === 'running';
  const [unfolded, setUnfolded] = useState(false);
  const output = useAttemptOutput(task.id, { live, wanted: unfolded });
  const attempt = output.attempt ?? task.attempt_count;
  if (!live && task.attempt_count === 0) return null;
  const heading = `${t('output.title')} · ${fillPlaceholders(t('output.attempt'), { attempt })}`;
  if (live) {
    return (
      <section class="detail-section task-output-section" data-testid="task-output" aria-live="off">
        <h3>{heading}</h3>
        <OutputText text={output.text} t={t} />
      </section>
    );
  }
  return (
    <details
      class="detail-section task-output-section"
      data-testid="task-output"
      onToggle={(event) => setUnfolded((event.currentTarget as HTMLDetailsElement).open)}
    >
      <summary>{heading}</summary>
      {unfolded && <OutputText text={output.text} t={t} />}
    </details>
  );
}
