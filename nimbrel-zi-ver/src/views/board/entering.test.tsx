import { render } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { Task } from '../../model/types';
import { makeTask } from '../../test/fixtures';
import { BoardLane } from './BoardLane';
import { useKnownIds } from './entering';

const en = createTranslator('en');

/** A lane showing `shown` of the snapshot's `tasks`, as the board does after a search. */
function Lane({ tasks, shown }: { tasks: Task[]; shown: Task[] }) {
  const knownIds = useKnownIds(tasks, []);
  return (
    <BoardLane
      status="spec"
      tasks={shown}
      schedules={[]}
      names={{ employees: [], products: [] }}
      knownIds={knownIds}
      t={en}
      selectedTaskId={null}
      selectedScheduleId={null}
      pendingConfirmations={new Set()}
      pendingAction={null}
      pendingSpecTaskIds={[]}
      runtimePaused={false}
      onSelectTask={vi.fn()}
      onSelectSchedule={vi.fn()}
      onSpec={vi.fn()}
      onNewIdea={vi.fn()}
    />
  );
}

const entering = () =>
  [...document.querySelectorAll('.task-card')].map((card) => [
    card.querySelector('strong')?.textContent,
    card.classList.contains('entering'),
  ]);

describe('card entry animation', () => {
  const a = makeTask({ id: 'task-a', title: 'A', status: 'spec' });
  const b = makeTask({ id: 'task-b', title: 'B', status: 'spec' });

  it('plays for the cards the board first shows and for new tasks, not for cards a search brings back', () => {
    const { rerender } = render(<Lane tasks={[a, b]} shown={[a, b]} />);
    expect(entering()).toEqual([
      ['A', true],
      ['B', true],
    ]);

    rerender(<Lane tasks={[a, b]} shown={[a]} />);
    rerender(<Lane tasks={[a, b]} shown={[a, b]} />);
    expect(entering()).toContainEqual(['B', false]);

    const c = makeTask({ id: 'task-c', title: 'C', status: 'spec' });
    rerender(<Lane tasks={[a, b, c]} shown={[c, a, b]} />);
    expect(entering()).toEqual([
      ['C', true],
      ['A', true],
      ['B', false],
    ]);
  });
});
