import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { fakeFetch, serviceError } from '../../test/fakes';
import { makeSnapshot } from '../../test/fixtures';
import { IdeaModal } from './IdeaModal';

const en = createTranslator('en');

describe('the idea dialog while saving', () => {
  it('cannot be dismissed, sends once, and keeps the typed idea when the service refuses it', async () => {
    let answer: (response: Response) => void = () => {};
    const { requests } = fakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const onClose = vi.fn();
    render(
      <IdeaModal
        snapshot={makeSnapshot({})}
        t={en}
        run={vi.fn(async () => true)}
        setPendingSpecTaskIds={vi.fn()}
        onClose={onClose}
      />,
    );
    const idea = screen.getByPlaceholderText(/Describe the outcome/) as HTMLTextAreaElement;
    fireEvent.input(idea, { target: { value: 'A landing page' } });
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.click(save);
    fireEvent.click(save);

    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    const layer = document.querySelector('.modal-layer')!;
    fireEvent.pointerDown(layer);
    fireEvent.click(layer);
    expect(onClose).not.toHaveBeenCalled();

    answer(serviceError('Idea text is required', 400));
    expect(await screen.findByRole('alert')).toHaveTextContent('Idea text is required');
    expect(idea.value).toBe('A landing page');
    expect(requests).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('the idea dialog attachments', () => {
  it('names each remove button after what it removes', () => {
    render(
      <IdeaModal
        snapshot={makeSnapshot({})}
        t={en}
        run={vi.fn(async () => true)}
        setPendingSpecTaskIds={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    const picker = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    const file = new File(['x'], 'brief.txt', { type: 'text/plain' });
    Object.defineProperty(picker, 'files', { value: [file] });
    fireEvent.change(picker);
    expect(screen.getByRole('button', { name: 'Remove brief.txt' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Close brief/ })).toBeNull();
  });
});
