import { describe, expect, it } from 'vitest';
import { groupMemory } from '../../format/documents';
import { EMPTY_MEMORY_FILTER } from '../../shell/view-props';
import { filterMemory } from './memory-filter';

const groups = groupMemory([
  {
    path: 'memory/products/web/launch.md',
    title: 'Launch Notes',
    excerpt: 'Pricing page shipped',
    updated_at: '2026-01-03T00:00:00Z',
    task_id: 'task-1',
    kind: 'product-context',
    entity_id: 'web',
  },
  {
    path: 'memory/employees/dev/launch.md',
    title: 'Dev notes',
    excerpt: '',
    updated_at: '2026-01-02T00:00:00Z',
    task_id: 'task-1',
    kind: 'employee-context',
    entity_id: 'dev',
  },
  {
    path: 'memory/ceo/brief.md',
    title: 'Weekly brief',
    excerpt: 'Budget review',
    updated_at: '2026-01-01T00:00:00Z',
    kind: 'ceo-brief',
    entity_id: 'ceo-agent',
  },
]);

describe('the memory filter', () => {
  it.each([
    [{}, ['task-1', 'memory/ceo/brief.md']],
    [{ query: '   ' }, ['task-1', 'memory/ceo/brief.md']],
    [{ product: 'web' }, ['task-1']],
    [{ product: 'web', employee: 'ceo-agent' }, []],
    [{ employee: 'dev' }, ['task-1']],
    [{ query: ' PRICING ' }, ['task-1']],
    [{ query: 'products/web' }, ['task-1']],
    [{ query: 'employee-context' }, ['task-1']],
    [{ query: 'ceo-agent' }, ['memory/ceo/brief.md']],
    [{ query: 'weekly brief' }, ['memory/ceo/brief.md']],
    [{ query: 'context dev' }, []],
    [{ query: 'nothing like it' }, []],
  ])('with %j keeps %j', (filter, keys) =>
    expect(filterMemory(groups, { ...EMPTY_MEMORY_FILTER, ...filter }).map((group) => group.key)).toEqual(
      keys,
    ),
  );
});
