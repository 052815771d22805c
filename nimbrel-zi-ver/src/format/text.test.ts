import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { formatDateTime, toIsoOrNow, toLocalInputValue } from './dates';
import { employeePayload, productPayload } from './payloads';
import {
  asText,
  formatBytes,
  humanizeId,
  lastPathSegment,
  paginate,
  parseList,
  pickFields,
  shortPath,
  shortTaskId,
  stringList,
} from './text';

describe('text helpers', () => {
  it.each([
    ['product-researcher', 'Product Researcher'],
    ['--a', 'A'],
    ['employee_brain', 'Employee_brain'],
    ['ceo-office', 'Ceo Office'],
    ['', ''],
  ])('humanizeId(%j) is %j', (id, label) => expect(humanizeId(id)).toBe(label));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
  ])('formatBytes(%i) is %j', (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    ['a/b', 'a/b'],
    ['hq/reports/2024/x.md', '2024/x.md'],
    ['C:\\hq\\reports\\x.md', 'reports/x.md'],
    ['/abs/', '/abs/'],
  ])('shortPath(%j) is %j', (path, short) => expect(shortPath(path)).toBe(short));

  it.each([
    ['reports/2024/weekly-report.md', 'weekly-report.md'],
    ['a\\b\\', 'b'],
    ['/', 'download'],
    ['', 'download'],
  ])('lastPathSegment(%j) is %j', (path, last) => expect(lastPathSegment(path)).toBe(last));

  it.each([
    ['idea-42', '#42'],
    ['task-42', '#42'],
    ['idea-task-1', '#task-1'],
    ['sched-1', 'sched-1'],
  ])('shortTaskId(%j) is %j', (id, short) => expect(shortTaskId(id)).toBe(short));

  it('reads unknown values as text and lists', () => {
    expect([asText(null), asText(undefined), asText(0), asText(false)]).toEqual(['', '', '0', 'false']);
    expect(stringList(['a', 2, null])).toEqual(['a', '2', 'null']);
    expect(stringList('a,b')).toEqual([]);
  });

  it('splits lists at line breaks and commas', () => {
    expect(parseList(' a, b\r\nc\n\n ,d,')).toEqual(['a', 'b', 'c', 'd']);
  });

  it('picks defined fields and copies nulls', () => {
    expect(pickFields({ a: 1, b: undefined, c: null, d: 4 }, ['a', 'b', 'c'])).toEqual({ a: 1, c: null });
  });

  it.each([
    [17, 5, { page: 3, pageCount: 3, length: 1 }],
    [0, 1, { page: 1, pageCount: 1, length: 0 }],
    [16, 0, { page: 1, pageCount: 2, length: 8 }],
    [9, 2, { page: 2, pageCount: 2, length: 1 }],
  ])('paginate of %i items at page %i', (count, page, expected) => {
    const result = paginate(
      Array.from({ length: count }, (_, i) => i),
      page,
      8,
    );
    expect({ page: result.page, pageCount: result.pageCount, length: result.items.length }).toEqual(expected);
  });

  it('builds employee and product payloads from the form', () => {
    const form = {
      id: 'e1',
      name: 'Ada',
      department_id: 'rd',
      adapter_id: 'codex',
      role_template: 'developer',
      role: 'developer',
      prompt: 'p',
      max_concurrent_tasks: 2,
      status: 'active',
      extra: 'x',
    };
    expect(Object.keys(employeePayload(form, true))).toEqual([
      'name',
      'department_id',
      'adapter_id',
      'role',
      'prompt',
      'max_concurrent_tasks',
      'status',
    ]);
    expect(employeePayload(form, false)).toHaveProperty('role_template', 'developer');
    expect(employeePayload(form, false)).not.toHaveProperty('status');
    expect(productPayload({ name: 'P', asset_uri: '/p', status: 'paused' }, false)).toEqual({
      name: 'P',
      asset_uri: '/p',
    });
    expect(productPayload({ name: 'P', status: 'paused' }, true)).toEqual({ name: 'P', status: 'paused' });
    const setup = { setup_command: ['npm', 'ci'], copy_files: ['.env'] };
    for (const editing of [false, true]) {
      expect(productPayload({ name: 'P', ...setup, is_system: false }, editing)).toEqual({
        name: 'P',
        ...setup,
      });
    }
  });
});

describe('dates', () => {
  it('formats month, day, hour and minute in the catalog locale on a 24-hour clock', () => {
    const value = new Date(2026, 2, 5, 21, 7).toISOString();
    expect(formatDateTime(value, createTranslator('en'))).toBe('03/05, 21:07');
    expect(formatDateTime(value, createTranslator('zh-CN'))).toMatch(/^03\/05 21:07$/);
    expect(formatDateTime(value, createTranslator('ja'))).toMatch(/^03\/05 21:07$/);
  });

  it.each(['not a date', ''])('returns %j unchanged', (value) => {
    expect(formatDateTime(value, createTranslator('en'))).toBe(value);
  });

  it('writes the local wall-clock time for date-and-time inputs', () => {
    expect(toLocalInputValue(new Date(2026, 0, 9, 7, 5, 59))).toBe('2026-01-09T07:05');
  });

  it('reads an input text as local time and gives UTC ISO text', () => {
    expect(toIsoOrNow('2026-01-09T07:05')).toBe(new Date(2026, 0, 9, 7, 5).toISOString());
  });

  it.each(['', 'soon', null])('turns %j into the current moment', (text) => {
    vi.useFakeTimers({ now: new Date('2026-04-01T10:00:00Z') });
    expect(toIsoOrNow(text)).toBe('2026-04-01T10:00:00.000Z');
    vi.useRealTimers();
  });
});
