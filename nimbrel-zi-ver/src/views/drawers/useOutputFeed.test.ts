import { renderHook, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskOutput } from '../../model/types';
import { useOutputFeed } from './useOutputFeed';

const page = (fields: Partial<TaskOutput>): TaskOutput => ({
  task_id: 'task-1',
  attempt: 1,
  offset: 0,
  next_offset: 0,
  size: 0,
  text: '',
  done: false,
  ...fields,
});

afterEach(() => vi.useRealTimers());

describe('useOutputFeed', () => {
  it('waits for a character still being written instead of asking again at once', async () => {
    // "ab" is whole; the 2 bytes after it are the start of a 3-byte character.
    const taskOutput = vi.fn(async (_id: string, offset: number) =>
      offset === 0
        ? page({ next_offset: 2, size: 4, text: 'ab' })
        : page({ offset: 2, next_offset: 2, size: 4, text: '' }),
    );
    const source = { taskOutput };
    const sink = { start: vi.fn(), append: vi.fn(), end: vi.fn() };
    renderHook(() => useOutputFeed('task-1', { live: true, enabled: true }, sink, source));
    await waitFor(() => expect(sink.append).toHaveBeenCalledWith('ab'));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(taskOutput.mock.calls.map(([, offset]) => offset)).toEqual([0, 2]);
  });
});
