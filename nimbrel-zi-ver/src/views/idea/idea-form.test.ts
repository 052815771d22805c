import { describe, expect, it } from 'vitest';
import {
  defaultIdeaForm,
  ideaBody,
  ideaUpload,
  mergeFiles,
  withPendingSpec,
  type IdeaForm,
} from './idea-form';

const NOW = new Date('2026-03-01T10:00:00Z');
const now = () => NOW;

function file(name: string, size: number, relativePath = '', lastModified = 1000): File {
  const made = new File(['x'.repeat(size)], name, { lastModified });
  if (relativePath) Object.defineProperty(made, 'webkitRelativePath', { value: relativePath });
  return made;
}

function form(overrides: Partial<IdeaForm> = {}): IdeaForm {
  return { ...defaultIdeaForm({ products: [] }, NOW), description: 'Ship it', ...overrides };
}

describe('mergeFiles', () => {
  it('keeps one entry for a file chosen twice and both files that share a name but not a size', () => {
    const a = file('a.txt', 3);
    const merged = mergeFiles(mergeFiles([], [a, file('a.txt', 3)]), [file('a.txt', 3), file('a.txt', 4)]);
    expect(merged.map((f) => f.size)).toEqual([3, 4]);
    expect(merged[0]).toBe(a);
  });

  it('tells apart files of the same name from different folders', () => {
    const merged = mergeFiles([], [file('n.md', 2, 'docs/n.md'), file('n.md', 2, 'old/n.md')]);
    expect(merged).toHaveLength(2);
  });
});

describe('idea submission bodies', () => {
  it('sends only directories as JSON attachments, dropping blank ones, with nulls for no choice', () => {
    expect(ideaBody(form({ directories: ['/srv/a', '  '] }), now)).toEqual({
      description: 'Ship it',
      product_id: null,
      preferred_assignee_employee_id: null,
      attachments: ['/srv/a'],
      auto_generate_spec: true,
    });
  });

  it('adds the schedule with the current moment for an empty next run and no end', () => {
    const body = ideaBody(form({ is_scheduled: true, cadence: 'weekly', next_run_at: '', end_at: '' }), now);
    expect(body.schedule).toEqual({
      cadence: 'weekly',
      next_run_at: NOW.toISOString(),
      end_at: null,
      timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      preferred_assignee_employee_id: null,
    });
  });

  it('builds the multipart form in order, without product and assignee parts when none is chosen', () => {
    const upload = ideaUpload(
      form({ files: [file('a.md', 1), file('n.md', 2, 'docs/n.md')], auto_generate_spec: false }),
      now,
    );
    const parts = [...upload.entries()].map(([name, value]) => [
      name,
      typeof value === 'string' ? value : value.name,
    ]);
    expect(parts).toEqual([
      ['description', 'Ship it'],
      ['auto_generate_spec', 'false'],
      ['files', 'a.md'],
      ['files', 'docs/n.md'],
    ]);
  });

  it('carries product, assignee, directories and schedule as parts when chosen', () => {
    const upload = ideaUpload(
      form({
        files: [file('a.md', 1)],
        product_id: 'web',
        preferred_assignee_employee_id: 'dev',
        directories: ['/srv'],
        is_scheduled: true,
      }),
      now,
    );
    expect([...upload.keys()]).toEqual([
      'description',
      'product_id',
      'preferred_assignee_employee_id',
      'attachments',
      'auto_generate_spec',
      'schedule',
      'files',
    ]);
    expect(upload.get('attachments')).toBe('["/srv"]');
  });
});

describe('defaultIdeaForm', () => {
  it('starts with the first product and a daily run at the next 09:00', () => {
    const defaults = defaultIdeaForm(
      { products: [{ id: 'p1' }, { id: 'p2' }] as never },
      new Date(2026, 0, 5, 23, 30),
    );
    expect(defaults.product_id).toBe('p1');
    expect(defaults.next_run_at).toBe('2026-01-06T09:00');
  });
});

describe('withPendingSpec', () => {
  it.each([
    [true, { id: 'task-1', status: 'idea' }, ['task-1']],
    [false, { id: 'task-1', status: 'idea' }, []],
    [true, { id: 'task-1', status: 'spec' }, []],
    [true, { id: 'schedule-1' }, []],
    [true, null, []],
  ])('with automatic spec %s and the result %j gives %j', (auto, created, ids) => {
    expect(withPendingSpec([], created, auto)).toEqual(ids);
  });

  it('adds an id only once', () => {
    expect(withPendingSpec(['task-1'], { id: 'task-1', status: 'idea' }, true)).toEqual(['task-1']);
  });
});
