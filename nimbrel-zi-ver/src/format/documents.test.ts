import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import { makeSnapshot } from '../test/fixtures';
import type { BrainPage, Employee, MemoryEntry } from '../model/types';
import {
  brainPageTitle,
  docTitle,
  groupMemory,
  localiseReportMarkdown,
  localiseReportText,
  memoryCardExcerpt,
  memoryCardTitle,
  reportCardExcerpt,
  reportCardTitle,
} from './documents';
import { flattenExcerpt, sectionExcerpt, stripMetadata } from './excerpts';

const en = createTranslator('en');
const zh = createTranslator('zh-CN');

describe('stripMetadata', () => {
  it('removes front matter, metadata lines and boilerplate, then collapses blank lines', () => {
    const text = [
      '---',
      'title: x',
      '---',
      '',
      'Task Memory:   Build it',
      'kind: product-context',
      'STATUS: ok',
      'status_note: keeps',
      'This memory preserves runtime context for later runs.',
      'Review report evidence before creating follow-up tasks.',
      '',
      '',
      'Body line',
    ].join('\n');
    expect(stripMetadata(text)).toBe('Build it\nstatus_note: keeps\nBody line');
  });
});

describe('flattenExcerpt', () => {
  it('drops list markers and label lines and joins the rest', () => {
    expect(flattenExcerpt('Summary:\n- first point\n* second\n12. third\n\nplain   text')).toBe(
      'first point second third plain text',
    );
  });

  it('cuts after 220 characters, stripping trailing punctuation before the ellipsis', () => {
    expect(flattenExcerpt(`${'字'.repeat(218)}，。${'x'.repeat(80)}`)).toBe(`${'字'.repeat(218)}...`);
    const sentence = `${'a'.repeat(219)}。${'b'.repeat(80)}`;
    expect(flattenExcerpt(sentence)).toBe(`${'a'.repeat(219)}...`);
  });

  it('keeps a text of exactly 220 characters whole', () => {
    expect(flattenExcerpt('y'.repeat(220))).toBe('y'.repeat(220));
  });
});

describe('sectionExcerpt', () => {
  const text = '# Task Report\nIntro words.\n## summary\n- did the thing\n## Risks\nnone';

  it('picks the preferred section ignoring case', () => {
    expect(sectionExcerpt(text, ['Summary'])).toBe('did the thing');
  });

  it('falls back to the whole text, without heading marks, when no preferred section has text', () => {
    expect(sectionExcerpt(text, ['Missing'])).toBe(
      'Task Report Intro words. summary did the thing Risks none',
    );
    expect(sectionExcerpt('## Summary\n\n## Output\nout', ['Summary', 'Output'])).toBe('out');
  });

  it('does not pick a fifth-level heading as a section, yet shows it without its marks; empty for metadata only', () => {
    expect(sectionExcerpt('##### Summary\nx', ['Summary'])).toBe('Summary x');
    expect(sectionExcerpt('kind: x\nstatus: y', ['Summary'])).toBe('');
  });
});

describe('localising report text', () => {
  const ja = createTranslator('ja');

  it('keeps the words of the body as written, in every language', () => {
    const body =
      'Wrote the report with evidence and risks; the summary and next_steps are below. Task Report done.';
    expect(localiseReportText(body, ja)).toBe(body);
    expect(localiseReportText(body, zh)).toBe(body);
  });

  it.each([
    ['# Task Report', '# タスクレポート'],
    ['# nimbrel weekly report', '# Nimbrel 週次レポート'],
    ['## summary', '## 概要'],
    ['## next_steps', '## 次のステップ'],
    ['### Files', '### ファイル'],
    ['## Summary of work', '## 概要 of work'],
    ['- Task: task-7', '- タスク: task-7'],
    ['- Attempt: 2', '- 試行: 2'],
    ['reported:   done', '報告済み: done'],
    ['Review the report and evidence.', 'レポートと証拠を確認してください。'],
  ])('shows the framing line %j in Japanese as %j', (line, shown) => {
    expect(localiseReportText(line, ja)).toBe(shown);
  });

  it.each([
    '## Summaryish',
    '##### summary',
    'summary',
    '- Owner: ada',
    'Task: task-7',
    'Please Review the report and evidence.',
    'the Task Report',
  ])('leaves %j alone: no heading, no known label at the start of a line', (line) => {
    expect(localiseReportText(line, ja)).toBe(line);
  });

  it('shows the section headings as words in English too', () => {
    expect(localiseReportMarkdown('# TASK REPORT\n## summary\ntext with summary\n## next_steps', en)).toBe(
      '# Task Report\n## Summary\ntext with summary\n## Next steps',
    );
  });

  it.each([
    ['a UTC ISO time', new Date(2026, 2, 5, 21, 7).toISOString(), '## Correction (03/05, 21:07)'],
    ['a text that is no date', 'soon', '## Correction (soon)'],
  ])('shows %s in a correction heading as other times are shown', (_case, time, heading) => {
    const markdown = `# Page\n\n## Correction (${time})\n\nThe port is 8080.`;
    expect(localiseReportMarkdown(markdown, en)).toBe(`# Page\n\n${heading}\n\nThe port is 8080.`);
  });
});

describe('document titles', () => {
  it.each([
    ['task report', 'x.md', 'Task Report'],
    ['Brain Context Pack', 'b.md', 'Context usage records'],
    ['ブレインコンテキストパック', 'b.md', 'Context usage records'],
    ['Anything', 'reports/2026-01-01-daily-report.md', 'Nimbrel Daily Report'],
    ['nimbrel weekly report', 'x.md', 'Nimbrel Weekly Report'],
    ['Other', 'monthly-report.md', 'Nimbrel Monthly Report'],
    ['My notes', 'notes.md', 'My notes'],
  ])('docTitle(%j, %j) is %j', (title, path, expected) => expect(docTitle(title, path, en)).toBe(expected));

  it('names a task report card with its short task id', () => {
    const document = {
      title: 'Task Report',
      path: 'reports/task-42.md',
      task_id: 'task-42',
      updated_at: '',
      excerpt: '',
    };
    expect(reportCardTitle(document, en)).toBe('Task Report #42');
    expect(reportCardTitle({ ...document, task_id: undefined }, en)).toBe('Task Report');
  });

  it('excerpts the preferred section or shows the short path', () => {
    const base = { title: 'x', path: 'hq/reports/2026/r.md', updated_at: '' };
    expect(reportCardExcerpt({ ...base, excerpt: '## What Changed\nthe thing\n## summary\nshort' }, en)).toBe(
      'short',
    );
    expect(reportCardExcerpt({ ...base, excerpt: 'kind: x' }, en)).toBe('2026/r.md');
  });
});

describe('memory groups', () => {
  const entries: MemoryEntry[] = [
    {
      path: 'memory/a1.md',
      title: 'A old',
      excerpt: '',
      updated_at: '2026-01-01T00:00:00Z',
      task_id: 't-a',
      kind: 'product-context',
      entity_id: 'web',
    },
    { path: 'memory/b.md', title: 'B', excerpt: '', updated_at: '2026-01-02T00:00:00Z' },
    {
      path: 'memory/a2.md',
      title: 'A new',
      excerpt: 'x',
      updated_at: '2026-01-03T00:00:00Z',
      task_id: 't-a',
      kind: 'employee-context',
      entity_id: 'dev',
    },
    {
      path: 'memory/a3.md',
      title: 'A mid',
      excerpt: '',
      updated_at: '2026-01-02T12:00:00Z',
      task_id: 't-a',
      kind: 'ceo-brief',
      entity_id: 'web',
    },
  ];

  it('groups by task or path, keeps the newest entry and collects kinds and entities once', () => {
    const groups = groupMemory(entries);
    expect(groups.map((g) => g.key)).toEqual(['t-a', 'memory/b.md']);
    expect(groups[0]).toMatchObject({
      path: 'memory/a2.md',
      title: 'A new',
      kinds: ['product-context', 'employee-context', 'ceo-brief'],
      entityIds: ['web', 'dev'],
    });
    expect(groups[1]).toMatchObject({ kinds: ['other'], entityIds: [] });
  });

  it('titles a task-report memory card by its entities, task or path', () => {
    const snapshot = makeSnapshot({
      employees: [{ id: 'dev', name: 'Dev' } as Employee],
      products: [],
    });
    const [group] = groupMemory([
      {
        path: 'memory/t.md',
        title: 'Task Memory:  Task Report',
        excerpt: '',
        updated_at: '',
        task_id: 'task-7',
        entity_id: 'dev',
      },
    ]);
    expect(memoryCardTitle(group, snapshot, en)).toBe('Dev');
    expect(memoryCardTitle({ ...group, entityIds: [] }, snapshot, en)).toBe('#7');
    expect(memoryCardTitle({ ...group, entityIds: [], task_id: undefined }, snapshot, en)).toBe(
      'memory/t.md',
    );
    expect(memoryCardTitle({ ...group, title: 'Task Memory: Launch plan' }, snapshot, en)).toBe(
      'Launch plan',
    );
  });

  it('excerpts a memory card or falls back to its kind labels', () => {
    const [group] = groupMemory([
      { path: 'm.md', title: '', excerpt: '', updated_at: '', kind: 'weekly-digest' },
    ]);
    expect(memoryCardExcerpt(group, en)).toBe('Weekly Digest');
    expect(memoryCardExcerpt({ ...group, excerpt: '## Why It Matters\nbecause' }, en)).toBe('because');
  });
});

describe('brainPageTitle', () => {
  const snapshot = makeSnapshot({ products: [{ id: 'web', name: 'Web' } as never] });
  const page: BrainPage = {
    path: 'brain/products/web.md',
    title: 'web.md',
    kind: 'product_brain',
    product_id: 'web',
    updated_at: '',
    source_count: 1,
    excerpt: '',
  };

  it.each([
    [{ title: 'Launch facts' }, 'Launch facts'],
    [{}, `Web ${createTranslator('en')('brainKind.product_brain')}`],
    [{ product_id: undefined, employee_id: 'ghost', kind: 'team_brain' }, 'ghost Team Brain'],
    [{ product_id: undefined, kind: '' }, 'Company Brain'],
  ])('for %j is %j', (overrides, title) => {
    expect(brainPageTitle({ ...page, ...overrides }, snapshot, en)).toBe(title);
  });
});
