import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { DocumentContent } from '../model/types';
import { fakeFetch, json, serviceError, text } from '../test/fakes';
import { DocumentViewer } from './DocumentViewer';

const en = createTranslator('en');
const zh = createTranslator('zh-CN');

function renderViewer(document: DocumentContent, prompt = vi.fn(() => null as string | null), t = en) {
  const onChange = vi.fn();
  render(<DocumentViewer document={document} onChange={onChange} t={t} prompt={prompt} />);
  return { onChange, prompt };
}

describe('DocumentViewer', () => {
  it('titles the dialog, localises the body and lists the output files with sizes', () => {
    renderViewer(
      {
        path: 'reports/task-1.md',
        title: 'Task Report',
        markdown: '# Task Report\n## summary\nDone',
        downloads: [{ path: 'outputs/a.csv', name: 'a.csv', size: 1536 }],
      },
      undefined,
      zh,
    );
    expect(screen.getByRole('dialog', { name: '任务报告' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 1, name: '任务报告' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 2, name: '摘要' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /a\.csv/ })).toHaveTextContent('1.5 KB');
    expect(screen.queryByRole('button', { name: 'Mark obsolete' })).toBeNull();
  });

  it.each([
    ['brain/company.md', true],
    ['brain/patches/p1.md', false],
    ['brain/context-packs/c1.md', false],
    ['reports/brain/x.md', false],
  ])('offers the knowledge-page actions for %s: %s', (path, offered) => {
    renderViewer({ path, title: 'x', markdown: '' });
    expect(screen.queryByRole('button', { name: 'Mark obsolete' }) !== null).toBe(offered);
    expect(screen.queryByRole('button', { name: 'Correct' }) !== null).toBe(offered);
  });

  it('marks a page obsolete and shows the reloaded page', async () => {
    const { requests } = fakeFetch((r) =>
      r.method === 'POST'
        ? json({ ok: true })
        : json({ path: 'brain/company.md', title: 'Company', markdown: 'new' }),
    );
    const { onChange } = renderViewer({ path: 'brain/company.md', title: 'Company', markdown: 'old' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Mark obsolete' }));
    });
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['POST', '/api/brain/documents/mark', '{"path":"brain/company.md","status":"obsolete"}'],
      ['GET', '/api/brain/documents?path=brain%2Fcompany.md', undefined],
    ]);
    expect(onChange).toHaveBeenCalledWith({ path: 'brain/company.md', title: 'Company', markdown: 'new' });
  });

  it('sends one mark for a double press, and does not reopen a viewer closed while the mark ran', async () => {
    let answerMark: (response: Response) => void = () => {};
    const { requests } = fakeFetch((r) =>
      r.method === 'POST'
        ? new Promise<Response>((resolve) => (answerMark = resolve))
        : json({ path: 'brain/company.md', title: 'Company', markdown: 'new' }),
    );
    const onChange = vi.fn();
    const view = render(
      <DocumentViewer
        document={{ path: 'brain/company.md', title: 'Company', markdown: 'old' }}
        onChange={onChange}
        t={en}
      />,
    );
    const mark = screen.getByRole('button', { name: 'Mark obsolete' });
    fireEvent.click(mark);
    fireEvent.click(mark);
    await waitFor(() => expect(mark).toBeDisabled());
    expect(screen.getByRole('button', { name: 'Correct' })).toBeDisabled();
    view.unmount();
    await act(async () => answerMark(json({ ok: true })));
    await waitFor(() => expect(requests).toHaveLength(2));
    expect(requests.filter((r) => r.method === 'POST')).toHaveLength(1);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    [null, 0],
    ['   ', 0],
    ['  keep the blanks', 1],
  ])('a correction answered %j sends %i mark', async (answer, marks) => {
    const { requests } = fakeFetch(json({ path: 'brain/company.md', title: 'Company', markdown: 'x' }));
    const prompt = vi.fn(() => answer);
    renderViewer({ path: 'brain/company.md', title: 'Company', markdown: 'old' }, prompt);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Correct' }));
    });
    expect(prompt).toHaveBeenCalledWith('Correction note', '');
    const sent = requests.filter((r) => r.method === 'POST');
    expect(sent).toHaveLength(marks);
    if (marks)
      expect(JSON.parse(sent[0].body as string)).toEqual({ path: 'brain/company.md', correction: answer });
  });

  it('shows a failed download twice-named and keeps the viewer open', async () => {
    fakeFetch(text('nope', 404));
    const { onChange } = renderViewer({ path: 'reports/a.md', title: 'A', markdown: '' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('Download failed: Download failed: 404');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('reads Downloaded for 2200 ms after a download and disables all buttons while one runs', async () => {
    vi.useFakeTimers();
    Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => {} });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    let release: (r: Response) => void = () => {};
    fakeFetch(() => new Promise<Response>((r) => (release = r)));
    renderViewer({
      path: 'reports/a.md',
      title: 'A',
      markdown: '',
      downloads: [{ path: 'o/b.txt', name: 'b.txt', size: 3 }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(screen.getByRole('button', { name: 'Downloading...' })).toHaveClass('is-loading');
    expect(screen.getByRole('button', { name: /b\.txt/ })).toBeDisabled();
    await act(async () => {
      release(text('abc'));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('button', { name: 'Downloaded' })).toHaveClass('downloaded');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2200);
    });
    expect(screen.getByRole('button', { name: 'Download' })).toBeEnabled();
    vi.useRealTimers();
  });

  it('closes by clearing the open document', () => {
    fakeFetch(serviceError('unused', 500));
    const { onChange } = renderViewer({ path: 'a.md', title: 'A', markdown: '' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});
