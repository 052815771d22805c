import Database from 'better-sqlite3';
import { join } from 'node:path';
import type { RuntimeService } from './service';

interface Record {
  id: string;
  status: string;
}

/** Ideas submitted through the service's API, as the idea dialog would, without automatic specs. */
export async function seedIdeas(service: RuntimeService, count: number, prefix = 'Idea'): Promise<Record[]> {
  const created: Record[] = [];
  for (let index = 1; index <= count; index += 1) {
    const body = { description: `${prefix} ${index}: write the notes`, auto_generate_spec: false };
    created.push((await service.api('POST', '/api/ideas', body)) as Record);
  }
  return created;
}

export async function taskAction(service: RuntimeService, id: string, action: string, payload = {}) {
  return service.api('POST', `/api/tasks/${id}/action`, { action, payload });
}

/** Opens a confirmation for a task through the runtime action the engine uses. */
export async function requestConfirmation(service: RuntimeService, payload: object) {
  return service.api('POST', '/api/runtime/action', {
    action: 'request_confirmation',
    payload,
  }) as Promise<Record>;
}

/** Keeps assigned tasks where they are: no dispatching while a test looks at them. */
export async function pauseRuntime(service: RuntimeService) {
  await service.api('POST', '/api/runtime/action', { action: 'pause', payload: {} });
}

/** Appends events straight to the HQ's store, the way the service files them, for large feeds. */
export function seedEvents(service: RuntimeService, count: number): void {
  const db = new Database(join(service.hq, 'state', 'workspace.sqlite'));
  try {
    const insert = db.prepare('INSERT INTO events (data) VALUES (?)');
    db.transaction(() => {
      for (let index = 0; index < count; index += 1) {
        const id = `task-${index + 1}`;
        insert.run(
          JSON.stringify({
            type: 'task.updated',
            entity_type: 'task',
            entity_id: id,
            summary: `Task ${id} moved to running`,
            timestamp: new Date(Date.UTC(2026, 0, 1, 0, 0, index)).toISOString(),
          }),
        );
      }
    })();
  } finally {
    db.close();
  }
}

/** A developer on a command adapter, so that work can be assigned to someone besides the CEO. */
export async function seedDeveloper(service: RuntimeService, name = 'Ada Dev'): Promise<string> {
  await service.api('POST', '/api/settings/adapters', { id: 'echo', command: '/bin/echo', args: [] });
  await service.api('PATCH', '/api/settings/adapters/echo', { status: 'active' });
  const employee = (await service.api('POST', '/api/employees', {
    name,
    adapter_id: 'echo',
    role_template: 'developer',
  })) as Record;
  return employee.id;
}

/**
 * A board for the benches, with the runtime paused: a third of the ideas stay ideas, a third get
 * specs, a third are assigned to a developer; then `events` events. Answers the task ids.
 */
export async function seedBenchBoard(
  service: RuntimeService,
  tasks: number,
  events: number,
): Promise<string[]> {
  const developer = await seedDeveloper(service);
  await pauseRuntime(service);
  const ideas = await seedIdeas(service, tasks, 'Bench idea');
  for (const [index, idea] of ideas.entries()) {
    if (index % 3 === 0) continue;
    await taskAction(service, idea.id, 'spec');
    if (index % 3 === 2) await taskAction(service, idea.id, 'assign', { employee_id: developer });
  }
  seedEvents(service, events);
  return ideas.map((idea) => String(idea.id));
}
