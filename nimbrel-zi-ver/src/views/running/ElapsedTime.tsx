import { useEffect, useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { formatElapsed } from '../../format/elapsed';

/**
 * How long a run has been going, ticking each second. A task's `updated_at` is the moment it moved to
 * `running`: heartbeats are kept apart from the task record and do not move it.
 */
export function ElapsedTime({ since, t }: { since: string; t: Translate }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const started = Date.parse(since);
  if (Number.isNaN(started)) return null;
  return (
    <span class="elapsed-time" data-testid="elapsed-time">
      {t('running.elapsed').replace('{time}', () => formatElapsed(now - started))}
    </span>
  );
}
