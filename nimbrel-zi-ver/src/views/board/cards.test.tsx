import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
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
