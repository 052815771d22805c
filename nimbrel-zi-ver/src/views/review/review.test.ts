import { describe, expect, it } from 'vitest';
import { makeTask } from '../../test/fixtures';
import { reportsToReview } from './review';

const report = (task_id: string, updated_at: string) => ({
  path: `reports/${task_id}.md`,
  title: `Report ${task_id}`,
  updated_at,
  task_id,
  excerpt: '',
});

const snapshot = {
  tasks: [
    makeTask({ id: 'a', title: 'Old report', status: 'reported' }),
    makeTask({ id: 'b', title: 'New report', status: 'reported' }),
    makeTask({ id: 'c', title: 'Archived work', status: 'archived' }),
  ],
  reports: [
    report('a', '2026-01-01T10:00:00Z'),
    report('b', '2026-01-02T10:00:00Z'),
    report('c', '2026-01-03T10:00:00Z'),
    report('gone', '2026-01-04T10:00:00Z'),
  ],
};

describe('reportsToReview', () => {
  it.each([
    ['never looked', null, ['New report', 'Old report']],
    ['looked between the two', Date.parse('2026-01-01T12:00:00Z'), ['New report']],
    ['looked after both', Date.parse('2026-01-02T10:00:00Z'), []],
  ])('lists reported work newest first when the person %s', (_, seenAt, titles) => {
    expect(reportsToReview(snapshot, seenAt).map((item) => item.title)).toEqual(titles);
  });
});
