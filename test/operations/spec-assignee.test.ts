import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, it } from 'node:test';
import { openStore, type Adapter, type Employee, type Task } from '../../src/store/index.ts';
import type { Workspace } from '../../src/workspace/context.ts';
import { createIdea, parseIdea } from '../../src/workspace/ideas.ts';
import { scratchDir } from '../helpers/service.ts';

let dir: string;
let workspace: Workspace;

beforeEach(() => {
  dir = scratchDir('nimbrel-spec-assignee-');
  const hq = path.join(dir, 'hq');
  workspace = { hq, store: openStore(hq) };
});

afterEach(() => {
  workspace.store.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

function adapter(id: string, status: Adapter['status']): void {
  const now = new Date().toISOString();
  const record = { id, command: 'true', args: [], status, capabilities: [], healthcheck: null, timeout_seconds: 60 };
  workspace.store.change(
    'adapters',
    { ...record, protocol: {}, preset_id: null, created_at: now, updated_at: now } as unknown as Adapter,
    null,
    { create: true },
  );
}

function employee(id: string, adapterId: string, status: Employee['status'] = 'active'): void {
  const ceo = workspace.store.get<Employee>('employees', 'ceo-agent') as Employee;
  const record: Employee = { ...ceo, id, name: id, adapter_id: adapterId, status, is_system: false, deletable: true };
  workspace.store.change('employees', record, null, { create: true });
}

function specifiedIdea(extra: Record<string, unknown> = {}): Task {
  return createIdea(workspace, parseIdea(workspace, { description: 'Write the FAQ.', ...extra })) as Task;
}

describe('the built-in spec writer names someone who can run work', () => {
  it('leaves the assignee empty when nobody can: the CEO agent of a fresh workspace has no adapter', () => {
    const task = specifiedIdea();
    assert.equal(task.status, 'spec');
    assert.equal(task.assignee_employee_id, '');
  });

  it('skips paused employees and those without an active adapter, and suggests the first who can', () => {
    adapter('tool', 'active');
    adapter('off', 'disabled');
    employee('a-paused', 'tool', 'paused');
    employee('b-no-adapter', '');
    employee('c-disabled-adapter', 'off');
    employee('d-worker', 'tool');
    employee('e-worker', 'tool');
    assert.equal(specifiedIdea().assignee_employee_id, 'd-worker');
  });

  it('keeps the employee the person preferred', () => {
    const task = specifiedIdea({ preferred_assignee_employee_id: 'ceo-agent' });
    assert.equal(task.assignee_employee_id, 'ceo-agent');
  });
});

describe('attached directories', () => {
  it('keeps an existing directory', () => {
    assert.deepEqual(parseIdea(workspace, { description: 'x', attachments: [` ${dir} `] }).attachments, [dir]);
  });

  const refusals: Array<[string, () => string, RegExp]> = [
    ['a relative path', () => 'notes/2026', /is not an absolute path/],
    ['a path that does not exist', () => path.join(dir, 'missing'), /does not exist/],
    [
      'a file',
      () => {
        const file = path.join(dir, 'notes.txt');
        fs.writeFileSync(file, 'x');
        return file;
      },
      /is a file, not a directory/,
    ],
  ];
  for (const [name, entry, message] of refusals) {
    it(`refuses ${name} with a clear message`, () => {
      assert.throws(() => parseIdea(workspace, { description: 'x', attachments: [entry()] }), {
        code: 'ERR_VALIDATION',
        message,
      });
    });
  }
});
