import { describe, expect, it } from 'vitest';
import { cardReason, explainReason, firstLine, stopReason, taskTone } from './failure';

describe('failure reasons', () => {
  const crash =
    'Failed after 2 of 2 attempts: the adapter exited with status 3; standard error ends: boom\n  at main (x.js:1)\n\n';

  it('sets the quoted standard error apart, one line each', () => {
    expect(explainReason(crash)).toEqual({
      reason: 'Failed after 2 of 2 attempts: the adapter exited with status 3',
      stderr: ['boom', '  at main (x.js:1)'],
    });
  });

  it('keeps a reason without standard error whole', () => {
    expect(explainReason(' needs the staging password ')).toEqual({
      reason: 'needs the staging password',
      stderr: [],
    });
  });

  it.each([
    [crash, 'Failed after 2 of 2 attempts: the adapter exited with status 3'],
    ['first\nsecond', 'first'],
    ['', ''],
  ])('shows on a card the first line of %j', (reason, line) => expect(firstLine(reason)).toBe(line));

  it.each([
    ['failed', 'x', null, 'x'],
    ['blocked', null, 'y', 'y'],
    ['reported', 'x', 'y', null],
    ['failed', '', null, null],
  ] as const)('for a %s task reads failure %j and blocked %j as %j', (status, failure, blocked, shown) => {
    expect(stopReason({ status, failure_reason: failure, blocked_reason: blocked })).toBe(shown);
  });

  it.each([
    ['idea', 'context must be a text', 'context must be a text', 'warn'],
    ['idea', null, null, null],
    ['running', null, null, 'running'],
    // A revision that failed leaves the task blocked: its blocked reason stays what the card says.
    ['blocked', 'scope must be a list of texts', 'needs a key', 'warn'],
  ] as const)('a %s task with spec error %j shows %j in tone %j', (status, specError, shown, tone) => {
    const task = {
      status,
      spec_error: specError,
      failure_reason: null,
      blocked_reason: status === 'blocked' ? 'needs a key' : null,
    };
    expect(cardReason(task)).toBe(shown);
    expect(taskTone(task)).toBe(tone);
  });
});
