import { describe, expect, it } from 'vitest';
import { changedFields, resolveConflict } from './stale-edit';

const fields = ['status', 'prompt', 'name'] as const;
const base = { status: 'active', prompt: 'Be brief', name: 'Ada' };

describe('a refused edit', () => {
  // Elsewhere: paused her. Here: changed her prompt.
  const latest = { ...base, status: 'paused' };
  const form = { ...base, prompt: 'Be thorough' };

  it.each([
    ['theirs', { status: 'paused', prompt: 'Be thorough', name: 'Ada' }],
    ['mine', { status: 'paused', prompt: 'Be thorough', name: 'Ada' }],
  ] as const)(
    'keeps the pause made elsewhere and the prompt typed here when choosing %s',
    (choice, expected) => {
      expect(resolveConflict(choice, { base, form, latest }, fields)).toEqual(expected);
    },
  );

  it.each([
    ['theirs', 'Grace'],
    ['mine', 'Ada L.'],
  ] as const)('gives the field both changed to %s', (choice, name) => {
    const both = { base, form: { ...form, name: 'Ada L.' }, latest: { ...latest, name: 'Grace' } };
    expect(resolveConflict(choice, both, fields).name).toBe(name);
  });

  it('sends after Keep mine only the fields the person changed', () => {
    const resolved = resolveConflict('mine', { base, form, latest }, fields);
    expect(changedFields(latest, resolved, fields)).toEqual(['prompt']);
  });

  it('counts lists and missing values by their content', () => {
    expect(
      changedFields({ scope: ['a'], goal: null }, { scope: ['a'], goal: undefined }, ['scope', 'goal']),
    ).toEqual([]);
    expect(changedFields({ scope: ['a'] }, { scope: ['a', 'b'] }, ['scope'])).toEqual(['scope']);
  });
});
