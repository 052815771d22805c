import { useEffect, useState } from 'preact/hooks';
import { api as defaultApi } from '../../api/client';
import type { TaskOutput } from '../../model/types';

const POLL_MS = 1000;
/** The drawer keeps the newest part of a long output; the whole log stays on disk. */
const KEEP_CHARS = 256 * 1024;

export interface AttemptOutput {
  attempt: number | null;
  text: string;
  done: boolean;
}

const EMPTY: AttemptOutput = { attempt: null, text: '', done: false };

type OutputSource = Pick<typeof defaultApi, 'taskOutput'>;

function appended(current: AttemptOutput, answer: TaskOutput): AttemptOutput {
  const text = current.text + answer.text;
  return {
    attempt: answer.attempt,
    text: text.length > KEEP_CHARS ? text.slice(-KEEP_CHARS) : text,
    done: answer.done,
  };
}

/**
 * The output of a task's latest attempt, read by offset: once a second while `live` (the task runs),
 * or once to its end when only `wanted`. A newer attempt replaces what was shown. An attempt that has
 * no output yet (the service answers 404) shows as empty.
 */
export function useAttemptOutput(
  taskId: string,
  { live, wanted }: { live: boolean; wanted: boolean },
  source: OutputSource = defaultApi,
): AttemptOutput {
  const [output, setOutput] = useState<AttemptOutput>(EMPTY);

  useEffect(() => {
    if (!live && !wanted) return undefined;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let shown: AttemptOutput = EMPTY;
    let offset = 0;

    const read = async (): Promise<void> => {
      let answer: TaskOutput;
      try {
        answer = await source.taskOutput(taskId, offset);
      } catch {
        answer = {
          task_id: taskId,
          attempt: shown.attempt ?? 0,
          offset,
          next_offset: offset,
          size: offset,
          text: '',
          done: !live,
        };
      }
      if (stopped) return;
      if (shown.attempt !== null && answer.attempt !== shown.attempt) {
        // A newer attempt began: show it from its start.
        shown = EMPTY;
        offset = 0;
        return read();
      }
      if (answer.text !== '' || answer.attempt !== shown.attempt || answer.done !== shown.done) {
        shown = appended(shown, answer);
        setOutput(shown);
      }
      offset = answer.next_offset;
      // A character still being written is held back: wait for it like for more output.
      const more = answer.next_offset < answer.size && answer.next_offset > answer.offset;
      if (more) return read();
      if (live) timer = setTimeout(() => void read(), POLL_MS);
    };

    void read();
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [taskId, live, wanted, source]);

  return output;
}
