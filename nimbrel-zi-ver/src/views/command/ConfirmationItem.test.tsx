import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { fakeFetch, json } from '../../test/fakes';
import { makeSnapshot, makeTask } from '../../test/fixtures';
import { ConfirmationItem } from './ConfirmationItem';

const en = createTranslator('en');

function renderItem() {
  const { requests } = fakeFetch(json({}));
  const run = vi.fn(async (action: () => Promise<unknown>) => {
    await action();
    return true;
  });
  const task = makeTask({
    id: 'task-4',
    title: 'Store the notes',
    status: 'blocked',
    blocked_reason: 'Which DB?',
  });
  render(
    <ConfirmationItem
      confirmation={{ id: 'c1', status: 'pending', action: 'deploy', task_id: 'task-4', target_status: null }}
      snapshot={makeSnapshot({ tasks: [task] })}
      run={run}
      pendingAction={null}
      t={en}
    />,
  );
  return requests;
}

describe('ConfirmationItem', () => {
  it.each([
    ['Approve', 'SQLite, please', '/approve', '{"answer":"SQLite, please"}'],
    ['Approve', '   ', '/approve', '{}'],
    ['Reject', 'Not now', '/reject', '{"reason":"Not now"}'],
    ['Reject', '', '/reject', '{"reason":"Rejected in ZI Ver."}'],
  ])('%s with the answer %j sends %s %s', async (button, answer, path, body) => {
    const requests = renderItem();
    fireEvent.input(screen.getByLabelText('Your answer (goes into the next run)'), {
      target: { value: answer },
    });
    fireEvent.click(screen.getByRole('button', { name: button }));
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0].url.endsWith(`/api/confirmations/c1${path}`)).toBe(true);
    expect(requests[0].body).toBe(body);
  });

  it("names the task and shows the agent's question", () => {
    renderItem();
    expect(screen.getByTestId('confirmation-title').textContent).toBe('Store the notes');
    expect(screen.getByTestId('confirmation-question').textContent).toBe('Which DB?');
  });
});
