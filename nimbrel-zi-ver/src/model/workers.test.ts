import { describe, expect, it } from 'vitest';
import { makeSnapshot } from '../test/fixtures';
import type { Employee } from './types';
import { assignChoices } from './workers';

const person = (id: string, adapter_id: string, status = 'active') =>
  ({ id, name: id, adapter_id, status }) as Employee;

describe('assignChoices', () => {
  const snapshot = makeSnapshot({
    adapters: [
      { id: 'codex', status: 'active' },
      { id: 'old', status: 'disabled' },
    ],
    employees: [
      person('ceo-agent', ''),
      person('paused-dev', 'codex', 'paused'),
      person('legacy', 'old'),
      person('ada', 'codex'),
      person('bo', 'codex'),
      person('ghost-tool', 'unregistered'),
    ],
  });

  it('lists who can run work first and pre-selects the first of them over a CEO without an adapter', () => {
    const choices = assignChoices(snapshot, 'ceo-agent');
    expect(choices.options).toEqual(['ada', 'bo', 'ceo-agent', 'legacy', 'ghost-tool']);
    expect([...choices.workers]).toEqual(['ada', 'bo']);
    expect(choices.preselected).toBe('ada');
  });

  it('keeps the current assignee when it can run work', () => {
    expect(assignChoices(snapshot, 'bo').preselected).toBe('bo');
  });

  it('pre-selects nobody when nobody can run work', () => {
    const idle = makeSnapshot({
      adapters: [],
      employees: [person('ceo-agent', ''), person('legacy', 'old')],
    });
    const choices = assignChoices(idle, 'legacy');
    expect(choices.preselected).toBe('');
    expect(choices.workers.size).toBe(0);
    expect(choices.options).toEqual(['ceo-agent', 'legacy']);
  });
});
