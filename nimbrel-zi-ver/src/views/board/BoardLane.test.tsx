import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import { makeSchedule, makeTask } from '../../test/fixtures';
import { BoardLane, type BoardLaneProps } from './BoardLane';

const en = createTranslator('en');
const NONE = new Set<string>();

const tasks = (count: number) =>
  Array.from({ length: count }, (_, index) => makeTask({ id: `task-${index}`, status: 'assigned' }));
const schedules = (count: number) =>
  Array.from({ length: count }, (_, index) => makeSchedule({ id: `schedule-${index}` }));

function laneProps(overrides: Partial<BoardLaneProps>): BoardLaneProps {
  return {
    status: 'assigned',
    tasks: [],
    schedules: [],
    names: { employees: [], products: [] },
    knownIds: NONE,
    t: en,
    selectedTaskId: null,
    selectedScheduleId: null,
    pendingConfirmations: NONE,
    pendingAction: null,
    pendingSpecTaskIds: [],
    runtimePaused: false,
    onSelectTask: () => {},
    onSelectSchedule: () => {},
    onSpec: () => {},
    onNewIdea: () => {},
    ...overrides,
  };
}

/** The lane as the board draws it, with a way to hand it a new poll's cards. */
function renderLane(overrides: Partial<BoardLaneProps>) {
  const view = render(<BoardLane {...laneProps(overrides)} />);
  const shown = () => ({
    schedules: document.querySelectorAll('[data-schedule]').length,
    tasks: document.querySelectorAll('[data-task]').length,
  });
  const more = () => screen.queryByRole('button', { name: /^Load \d+ more$/ });
  const poll = (next: Partial<BoardLaneProps>) => view.rerender(<BoardLane {...laneProps(next)} />);
  return { shown, more, poll };
}

describe('a lane that holds more cards than it shows', () => {
  it('shows 5 schedules and 3 tasks of 15 cards, then all 15 after one press of "Load 7 more"', () => {
    const lane = renderLane({ schedules: schedules(5), tasks: tasks(10) });
    expect(lane.shown()).toEqual({ schedules: 5, tasks: 3 });
    fireEvent.click(lane.more()!);
    expect(lane.shown()).toEqual({ schedules: 5, tasks: 10 });
    expect(lane.more()).toBeNull();
  });

  it.each([
    ['keeps the 16 loaded cards when the lane grows to 30', [30], 16, 'Load 14 more'],
    ['shows the whole lane when it shrinks to 12', [12], 12, null],
    ['starts again at 8 when the lane shrinks to 6, then grows to 30', [6, 30], 8, 'Load 22 more'],
  ])('%s', (_case, totals, expected, label) => {
    const lane = renderLane({ tasks: tasks(20) });
    fireEvent.click(lane.more()!);
    expect(lane.shown().tasks).toBe(16);
    for (const total of totals) lane.poll({ tasks: tasks(total) });
    expect(lane.shown().tasks).toBe(expected);
    expect(lane.more()?.textContent ?? null).toBe(label);
  });
});
