import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { Task } from '../../model/types';
import { makeTask } from '../../test/fixtures';
import { TaskCard } from './cards';

const en = createTranslator('en');

function renderCard() {
  const onSelect = vi.fn();
  const onSpec = vi.fn();
  render(
    <TaskCard
      task={makeTask({ id: 'idea-1', title: 'Landing page', status: 'idea' })}
      names={{ employees: [], products: [] }}
      t={en}
      selected={false}
      knownIds={new Set(['idea-1'])}
      pendingConfirmation={false}
      specPending={false}
      specBlocked={false}
      runtimePaused={false}
      onSelect={onSelect}
      onSpec={onSpec}
    />,
  );
  return { onSelect, onSpec };
}

describe('an idea card', () => {
  it('holds its open button and its spec button side by side, neither inside the other', () => {
    renderCard();
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual(['Landing page', 'Generate spec']);
    for (const button of buttons) expect(button.querySelector('button, [role="button"]')).toBeNull();
    expect(document.querySelector('.task-card')).not.toHaveAttribute('role');
  });

  it('opens on its title button and asks for a spec on the spec button alone', () => {
    const { onSelect, onSpec } = renderCard();
    fireEvent.click(screen.getByRole('button', { name: 'Landing page' }));
    expect(onSelect).toHaveBeenCalledWith('idea-1');
    fireEvent.click(screen.getByRole('button', { name: 'Generate spec' }));
    expect(onSpec).toHaveBeenCalledWith('idea-1');
    expect(onSelect).toHaveBeenCalledTimes(1);
  });
});

function renderStatusCard(task: Task, { specPending = false, runtimePaused = false } = {}) {
  render(
    <TaskCard
      task={task}
      names={{ employees: [], products: [] }}
      t={en}
      selected={false}
      knownIds={new Set([task.id])}
      pendingConfirmation={false}
      specPending={specPending}
      specBlocked={specPending}
      runtimePaused={runtimePaused}
      onSelect={vi.fn()}
      onSpec={vi.fn()}
    />,
  );
  return document.querySelector('.task-card') as HTMLElement;
}

describe('TaskCard', () => {
  it.each([
    [
      'failed',
      { failure_reason: 'Failed after 2 of 2 attempts: exit 3; standard error ends: boom' },
      'danger',
    ],
    ['blocked', { blocked_reason: 'needs the staging password\nsee the report' }, 'warn'],
  ] as const)('shows a %s card in its tone with the first line of the reason', (status, reason, tone) => {
    const card = renderStatusCard(makeTask({ id: 't1', status, ...reason }));
    expect(card).toHaveClass(tone);
    const shown = card.querySelector('.card-reason')!.textContent;
    expect(shown).toBe(
      status === 'failed' ? 'Failed after 2 of 2 attempts: exit 3' : 'needs the staging password',
    );
  });

  it('looks like any other card when reported', () => {
    const card = renderStatusCard(makeTask({ id: 't1', status: 'reported', failure_reason: 'old' }));
    expect(card).not.toHaveClass('danger');
    expect(card.querySelector('.card-reason')).toBeNull();
  });

  it('says an idea waits for the runtime instead of spinning while the runtime is paused', () => {
    renderStatusCard(makeTask({ id: 't1', status: 'idea' }), { specPending: true, runtimePaused: true });
    expect(screen.getByText('Waiting for the runtime to resume')).toBeInTheDocument();
    expect(document.querySelector('.mini-action')).toBeNull();
  });

  it('spins for a pending spec while the runtime runs', () => {
    renderStatusCard(makeTask({ id: 't1', status: 'idea' }), { specPending: true });
    expect(document.querySelector('.mini-action')).toHaveAttribute('aria-busy', 'true');
    expect(screen.queryByText('Waiting for the runtime to resume')).toBeNull();
  });
});
