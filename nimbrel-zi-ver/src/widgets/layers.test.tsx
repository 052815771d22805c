import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { DrawerLayer } from '../views/drawers/DrawerLayer';
import { Modal } from './Modal';
import { NoticeContext } from './notice-context';

const en = createTranslator('en');

/** A page with an opener button and, once it is pressed, the layer under test. */
function Page({ layer }: { layer: 'modal' | 'drawer' }) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  const body = (
    <>
      <input aria-label="Name" />
      <button type="button">Save</button>
    </>
  );
  return (
    <main>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Behind</button>
      {open && layer === 'modal' && (
        <Modal title="Edit" onClose={close} t={en}>
          {body}
        </Modal>
      )}
      {open && layer === 'drawer' && (
        <DrawerLayer label="Task one" onClose={close}>
          {body}
        </DrawerLayer>
      )}
    </main>
  );
}

const tab = (shiftKey = false) =>
  fireEvent.keyDown(document.activeElement ?? document, { key: 'Tab', shiftKey });

describe.each(['modal', 'drawer'] as const)('focus in a %s', (layer) => {
  function open() {
    render(<Page layer={layer} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    return opener;
  }

  it('moves into the layer, to its first field', () => {
    open();
    expect(screen.getByRole('dialog')).toHaveAttribute('aria-modal', 'true');
    expect(document.activeElement).toBe(screen.getByLabelText('Name'));
  });

  it('wraps Tab and Shift+Tab inside the layer instead of walking the page behind', () => {
    open();
    const dialog = screen.getByRole('dialog');
    const controls = [...dialog.querySelectorAll<HTMLElement>('button, input')];
    controls[controls.length - 1].focus();
    tab();
    expect(document.activeElement).toBe(controls[0]);
    tab(true);
    expect(document.activeElement).toBe(controls[controls.length - 1]);
    screen.getByRole('button', { name: 'Behind', hidden: true }).focus();
    tab();
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
  });

  it('returns focus to the opener on Escape', () => {
    const opener = open();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    ['isComposing', { isComposing: true }],
    ['key code 229', { keyCode: 229 }],
  ])('stays open on an Escape that ends a composition (%s)', (_, composing) => {
    open();
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Escape', ...composing });
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it("shows the shell's error inside itself", () => {
    render(
      <NoticeContext.Provider value={{ text: { sentence: 'Version conflict', detail: null }, t: en }}>
        <Page layer={layer} />
      </NoticeContext.Provider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(screen.getByRole('dialog')).toContainElement(screen.getByTestId('layer-notice'));
    expect(screen.getByTestId('layer-notice')).toHaveTextContent('Version conflict');
  });
});

describe('a locked modal', () => {
  it('ignores the close button, Escape and the overlay until it is unlocked', () => {
    const onClose = vi.fn();
    const view = render(
      <Modal title="New idea" onClose={onClose} t={en} locked>
        <p>saving</p>
      </Modal>,
    );
    const layer = document.querySelector('.modal-layer')!;
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.pointerDown(layer);
    fireEvent.click(layer);
    expect(onClose).not.toHaveBeenCalled();
    view.rerender(
      <Modal title="New idea" onClose={onClose} t={en}>
        <p>saved</p>
      </Modal>,
    );
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
