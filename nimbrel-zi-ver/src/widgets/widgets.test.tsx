import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { ListFilter, RefreshCw } from 'lucide-preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { ActionButton, IconButton } from './buttons';
import { DetailList, DetailText, InfoGrid, MarkdownPreview, MetricCard, Pagination } from './display';
import { ListField, SelectField } from './fields';
import { FormFrame } from './FormFrame';
import { Modal } from './Modal';
import { SearchBox } from './SearchBox';

const en = createTranslator('en');
const ja = createTranslator('ja');

describe('Modal', () => {
  function renderModal() {
    const onClose = vi.fn();
    document.body.style.overflow = 'scroll';
    const view = render(
      <Modal title="New idea" onClose={onClose} t={en} wide>
        <button type="button">inside</button>
      </Modal>,
    );
    return { onClose, ...view };
  }

  it('is a named modal dialog at the end of the body that stops the page scrolling until it closes', async () => {
    const { unmount } = renderModal();
    const dialog = screen.getByRole('dialog', { name: 'New idea' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveClass('modal-panel', 'wide-modal');
    expect(document.body.lastElementChild).toHaveClass('modal-layer');
    expect(document.body.style.overflow).toBe('hidden');
    unmount();
    await waitFor(() => expect(document.body.style.overflow).toBe('scroll'));
  });

  /** A press: pointer down on one element, the click on another (where the pointer was released). */
  function press(down: Element, up: Element = down) {
    fireEvent.pointerDown(down);
    fireEvent.click(up);
  }

  it('closes on Escape, the close button and the overlay, but not on presses inside', () => {
    const { onClose } = renderModal();
    const inside = screen.getByRole('button', { name: 'inside' });
    press(inside);
    press(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    press(screen.getByRole('button', { name: 'Close' }));
    press(document.querySelector('.modal-layer')!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('stays open when a press starts inside the panel and ends on the overlay', () => {
    const { onClose } = renderModal();
    const layer = document.querySelector('.modal-layer')!;
    press(screen.getByRole('button', { name: 'inside' }), layer);
    press(screen.getByRole('dialog'), layer);
    expect(onClose).not.toHaveBeenCalled();
    press(layer);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('buttons', () => {
  it('disables a loading action button and shows a spinner before its content', () => {
    const { rerender } = render(<ActionButton loading>Go</ActionButton>);
    const button = screen.getByRole('button', { name: 'Go' });
    expect(button).toBeDisabled();
    expect(button).toHaveClass('is-loading');
    expect(button.firstElementChild).toHaveClass('spinner');
    rerender(<ActionButton>Go</ActionButton>);
    expect(screen.getByRole('button', { name: 'Go' })).toBeEnabled();
    expect(document.querySelector('.spinner')).toBeNull();
  });

  it('names an icon button by its label and marks it while loading', () => {
    render(<IconButton label="Refresh" icon={RefreshCw} loading />);
    const button = screen.getByRole('button', { name: 'Refresh' });
    expect(button).toHaveAttribute('title', 'Refresh');
    expect(button).toHaveClass('icon-button', 'loading');
    expect(button).toBeDisabled();
  });
});

describe('Pagination', () => {
  it('renders nothing for a total of exactly 8', () => {
    const { container } = render(<Pagination page={1} pageCount={1} total={8} onPage={() => {}} t={en} />);
    expect(container).toBeEmptyDOMElement();
  });

  it('fills the page text and disables the ends', () => {
    const onPage = vi.fn();
    render(<Pagination page={1} pageCount={2} total={9} onPage={onPage} t={en} />);
    expect(screen.getByText('Page 1/2, 9 total')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Previous' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(onPage).toHaveBeenCalledWith(2);
  });
});

describe('SelectField', () => {
  it('labels the empty option, statuses and role templates from the catalog and other values as they are', () => {
    render(
      <SelectField
        label="Status"
        value=""
        options={['', 'running', 'developer', 'codex', 'dev-1']}
        onChange={() => {}}
        t={ja}
        compact
        optionLabel={(value) => (value === 'dev-1' ? 'Dev One' : undefined)}
      />,
    );
    const select = screen.getByRole('combobox', { name: 'Status' }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.text)).toEqual(['すべて', '実行中', '開発', 'codex', 'Dev One']);
    expect(select.closest('.field')).toHaveClass('compact');
  });

  it('uses the empty-choice text when given and hands the chosen value out', () => {
    const onChange = vi.fn();
    render(
      <SelectField
        label="Adapter"
        value=""
        options={['', 'codex']}
        onChange={onChange}
        t={en}
        emptyLabel="Required"
      />,
    );
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect(select.options[0].text).toBe('Required');
    fireEvent.change(select, { target: { value: 'codex' } });
    expect(onChange).toHaveBeenCalledWith('codex');
  });
});

describe('ListField', () => {
  it('hands out parsed lists while keeping a trailing separator in the text', () => {
    const seen: string[][] = [];
    function Harness() {
      const [items, setItems] = useState<string[]>(['a']);
      return (
        <ListField
          label="Scope"
          value={items}
          onChange={(next) => {
            seen.push(next);
            setItems(next);
          }}
        />
      );
    }
    render(<Harness />);
    const area = screen.getByRole('textbox', { name: 'Scope' }) as HTMLTextAreaElement;
    fireEvent.input(area, { target: { value: 'a, b\n' } });
    expect(seen.at(-1)).toEqual(['a', 'b']);
    expect(area.value).toBe('a, b\n');
    expect(area.closest('.field')).toHaveClass('span-2');
  });
});

describe('FormFrame', () => {
  it('puts Save and Cancel at the top, and at the bottom when embedded in a dialog', () => {
    const onSave = vi.fn();
    const { rerender, container } = render(
      <FormFrame title="Edit" onSave={onSave} onCancel={() => {}} t={ja}>
        <span>fields</span>
      </FormFrame>,
    );
    expect(screen.getByRole('heading', { name: 'Edit' })).toBeInTheDocument();
    expect(container.querySelector('.panel-head .tight-row')).toHaveTextContent('保存キャンセル');
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    expect(onSave).toHaveBeenCalledTimes(1);
    rerender(
      <FormFrame title="Edit" onSave={onSave} onCancel={() => {}} t={en} embedded saving>
        <span>fields</span>
      </FormFrame>,
    );
    expect(screen.queryByRole('heading', { name: 'Edit' })).toBeNull();
    expect(container.querySelector('.modal-actions')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save' })).toHaveClass('is-loading');
  });
});

describe('display widgets', () => {
  it('renders details only when there is something to show', () => {
    const { container } = render(
      <>
        <DetailText title="Goal" text="" />
        <DetailList title="Scope" items={[]} t={en} />
        <InfoGrid items={[['Owner', 'Ada']]} />
        <MetricCard label="Running" value={3} tone="ok" />
      </>,
    );
    expect(screen.queryByText('Goal')).toBeNull();
    expect(screen.getByText('none')).toBeInTheDocument();
    expect(container.querySelector('.info-grid dt')).toHaveTextContent('Owner');
    expect(container.querySelector('.metric')).toHaveClass('ok');
  });

  it('renders sanitised Markdown', () => {
    const { container } = render(<MarkdownPreview text={'# Hi\n<img src=x onerror=alert(1)>'} />);
    expect(container.querySelector('.markdown-preview h1')).toHaveTextContent('Hi');
    expect(container.innerHTML).not.toContain('onerror');
  });
});

describe('SearchBox', () => {
  it('is named by its placeholder, shows its icon and hands out each typed text', () => {
    const onChange = vi.fn();
    const { container } = render(
      <SearchBox value="" onChange={onChange} placeholder="Filter events" icon={ListFilter} small />,
    );
    const input = screen.getByRole('searchbox', { name: 'Filter events' });
    fireEvent.input(input, { target: { value: 'task' } });
    expect(onChange).toHaveBeenCalledWith('task');
    expect(container.querySelector('label.search.small > svg')).toHaveClass('lucide-list-filter');
  });
});
