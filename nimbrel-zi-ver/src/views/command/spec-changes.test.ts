import { describe, expect, it } from 'vitest';
import { specChanges } from './spec-changes';

const task = {
  goal: 'Ship the login page',
  context: 'Old context',
  scope: ['form', 'errors'],
  acceptance_criteria: ['works'],
  assignee_employee_id: 'emp-1',
};

describe('specChanges', () => {
  it('lists only the fields a proposal changes, texts before lists', () => {
    const payload = {
      spec_patch: {
        goal: 'Ship the login page with SSO',
        context: 'Old context',
        scope: ['form', 'errors', 'sso'],
        acceptance_criteria: ['works'],
        assignee_employee_id: 'emp-1',
      },
    };
    expect(specChanges(payload, task)).toEqual([
      { field: 'goal', kind: 'text', before: 'Ship the login page', after: 'Ship the login page with SSO' },
      { field: 'scope', kind: 'list', before: ['form', 'errors'], after: ['form', 'errors', 'sso'] },
    ]);
  });

  it('compares with the spec as it stood when proposed, not with the task edited since', () => {
    const payload = { spec_patch: { goal: 'B' }, spec_before: { goal: 'A' } };
    expect(specChanges(payload, { ...task, goal: 'B' })).toEqual([
      { field: 'goal', kind: 'text', before: 'A', after: 'B' },
    ]);
  });

  it.each([
    ['no payload', undefined],
    ['a list as payload', []],
    ['a patch that is a list', { spec_patch: ['goal'] }],
    ['fields of the wrong kind', { spec_patch: { goal: 3, scope: 'one' } }],
  ])('finds no change in %s', (_, payload) => {
    expect(specChanges(payload, task)).toEqual([]);
  });

  it('shows every proposed field as new for a task that is gone', () => {
    expect(specChanges({ spec_patch: { goal: 'G', scope: [] } }, undefined)).toEqual([
      { field: 'goal', kind: 'text', before: '', after: 'G' },
    ]);
  });
});
