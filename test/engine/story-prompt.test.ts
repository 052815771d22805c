/** The "Earlier attempts" part of a run's prompt, from the attempts on record and the branch's commits. */
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import type { AttemptRecord } from '../../src/engine/attempt-history.ts';
import { earlierAttemptsMarkdown } from '../../src/engine/documents/story-prompt.ts';

const attempt = (n: number, outcome: string, summary = '', reason = ''): AttemptRecord => ({
  attempt: n,
  outcome,
  summary,
  reason,
  at: '2026-06-01T10:00:00.000Z',
});

describe('the earlier attempts of a task', () => {
  const cases: Array<[string, AttemptRecord[], string[], string]> = [
    ['a first attempt', [], [], ''],
    [
      'a retry, with the commit on the branch',
      [attempt(1, 'error', '', 'exited with status 2')],
      ['abc1234 task-1, attempt 1: failed: exited with status 2'],
      [
        '## Earlier attempts',
        '- Attempt 1 (error): exited with status 2',
        '',
        'Their work is already committed on this branch (newest first); build on it rather than repeat it:',
        '- abc1234 task-1, attempt 1: failed: exited with status 2',
      ].join('\n'),
    ],
    [
      'runs started again, each named by its run',
      [
        attempt(1, 'error', '', 'timed out'),
        attempt(2, 'blocked', 'Drafted', 'needs a key'),
        attempt(1, 'stopped', '', 'stopped by Ada'),
      ],
      [],
      [
        '## Earlier attempts',
        '- Run 1, attempt 1 (error): timed out',
        '- Run 1, attempt 2 (blocked): Drafted — needs a key',
        '- Run 2, attempt 1 (stopped): stopped by Ada',
      ].join('\n'),
    ],
  ];
  for (const [name, history, commits, expected] of cases) {
    it(`tells ${name}`, () => {
      assert.equal(earlierAttemptsMarkdown(history, commits), expected);
    });
  }
});
