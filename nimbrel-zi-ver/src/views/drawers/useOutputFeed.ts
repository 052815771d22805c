import { useEffect, useRef } from 'preact/hooks';
import { api as defaultApi } from '../../api/client';
import type { TaskOutput } from '../../model/types';
import { fromWholeLine, KEEP_BYTES } from './output-text';

const POLL_MS = 1000;

export type OutputSource = Pick<typeof defaultApi, 'taskOutput'>;

/** What the feed tells the panel, in order. */
export interface OutputSink {
  /** A new attempt: show it from `earlierBytes` on (the bytes before are not read). */
  start(attempt: number, earlierBytes: number): void;
  append(text: string): void;
  /** The attempt ended; everything it printed has been handed on. */
  end(): void;
}

/**
 * Reads a task's latest attempt into a sink: from the tail (its last `KEEP_BYTES`, at a whole line), then
 * what follows, once a second while `live`. Stops on its own once the attempt has ended and been read to
 * its end. A newer attempt starts the sink afresh. Only `enabled` starts reading; turning `live` off does
 * not forget what was read.
 */
export function useOutputFeed(
  taskId: string,
  { live, enabled }: { live: boolean; enabled: boolean },
  sink: OutputSink,
  source: OutputSource = defaultApi,
): void {
  const sinkRef = useRef(sink);
  useEffect(() => {
    sinkRef.current = sink;
  });
  const stateRef = useRef<{ attempt: number | null; offset: number; ended: boolean }>({
    attempt: null,
    offset: 0,
    ended: false,
  });

  useEffect(() => {
    if (!enabled) return undefined;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const state = stateRef.current;
    // A run that starts again (Run again) has more to read.
    if (live) state.ended = false;

    const fetchFrom = async (offset: number): Promise<TaskOutput | null> => {
      try {
        return await source.taskOutput(taskId, offset);
      } catch {
        return null;
      }
    };

    const read = async (): Promise<void> => {
      if (stopped || state.ended) return;
      let answer = await fetchFrom(state.offset);
      if (stopped) return;
      if (answer && answer.attempt !== state.attempt) {
        // A first look or a newer attempt: start at its tail rather than its beginning.
        const tail = Math.max(0, answer.size - KEEP_BYTES);
        if (tail > 0) answer = await fetchFrom(tail);
        if (stopped || !answer) return;
        const { text, skippedBytes } =
          tail > 0 ? fromWholeLine(answer.text) : { text: answer.text, skippedBytes: 0 };
        state.attempt = answer.attempt;
        sinkRef.current.start(answer.attempt, tail + skippedBytes);
        answer = { ...answer, text };
      }
      if (answer) {
        if (answer.text !== '') sinkRef.current.append(answer.text);
        state.offset = answer.next_offset;
        // More to read at once, unless all that is left is a character still being written.
        if (answer.next_offset < answer.size && answer.next_offset > answer.offset) return read();
        if (answer.done) {
          state.ended = true;
          sinkRef.current.end();
          return;
        }
      }
      if (live) timer = setTimeout(() => void read(), POLL_MS);
    };

    void read();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [taskId, live, enabled, source]);
}
