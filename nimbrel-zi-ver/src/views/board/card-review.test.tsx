import { render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { TaskBranchSummary } from '../../model/changes';
import { makeTask } from '../../test/fixtures';
import { CardReview, branchMark } from './card-review';

const en = createTranslator('en');
const branch = (patch: Partial<TaskBranchSummary>): TaskBranchSummary => ({
  name: 'nimbrel/task-1',
  state: 'open',
  ahead: 3,
  conflicts: 0,
  ...patch,
});

describe("a card's branch mark", () => {
  it.each([
    [branch({}), 'Open +3', 'open'],
    [branch({ conflicts: 2 }), 'Conflicts', 'conflicts'],
    [branch({ state: 'merged', ahead: 0 }), 'Merged', 'merged'],
    [branch({ state: 'discarded' }), 'Discarded', 'discarded'],
  ])('reads %o as %s', (summary, text, tone) => {
    expect(branchMark(makeTask({ id: 'task-1', branch: summary }), en)).toEqual({ text, tone });
  });

  it('is absent for a task without a branch, or one whose branch is not made yet', () => {
    expect(branchMark(makeTask({ id: 'task-1' }), en)).toBeNull();
    expect(branchMark(makeTask({ id: 'task-1', branch: branch({ state: 'none' }) }), en)).toBeNull();
  });

  it('shows the cost of every attempt together, in dollars, in the UI language', () => {
    render(
      <CardReview
        task={makeTask({ id: 'task-1', cost_usd: 1.5, branch: branch({}) })}
        t={createTranslator('ja')}
      />,
    );
    expect(screen.getByText('未マージ +3')).toBeInTheDocument();
    expect(screen.getByText(/費用 \$1\.50/)).toBeInTheDocument();
  });

  it('shows nothing for a task that has neither a branch nor a cost', () => {
    const { container } = render(<CardReview task={makeTask({ id: 'task-1', cost_usd: 0 })} t={en} />);
    expect(container).toBeEmptyDOMElement();
  });
});
