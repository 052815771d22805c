import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { WorkspaceEvent } from '../../model/types';
import { eventSearchText, eventSummaryText, eventTypeLabel } from './event-text';

const en = createTranslator('en');
const zh = createTranslator('zh-CN');

describe('eventTypeLabel', () => {
  it.each([
    ['task.created', 'Task created'],
    ['employee.retired', 'employee: eventVerb.retired'],
    ['widget.exploded', 'entity.widget: eventVerb.exploded'],
    ['.x', 'Entity: eventVerb.x'],
    ['task', 'task'],
    ['task.updated.extra', 'task: Updated'],
    ['product.moved.far', 'product: eventVerb.moved'],
  ])('labels %j as %j', (type, label) => expect(eventTypeLabel(type, en)).toBe(label));
});

describe('eventSummaryText', () => {
  const event = (summary: string | undefined, extra: Partial<WorkspaceEvent> = {}): WorkspaceEvent => ({
    summary,
    entity_type: 'task',
    entity_id: 'task-12',
    ...extra,
  });

  it.each<[string | undefined, Partial<WorkspaceEvent>, string]>([
    ['ZI Ver static assets installed', {}, 'ZI Ver static assets installed'],
    ['Tool bootstrap completed: ok', {}, 'Tool bootstrap completed: ok'],
    ['Tool bootstrap completed: attention required', {}, 'Tool bootstrap completed: attention required'],
    ['Tool bootstrap completed: 3 warnings', {}, 'Tool bootstrap completed: 3 warnings'],
    ['Tool audit completed: 4 tools', {}, 'Tool audit completed'],
    ['Local deployment prepared: /srv', {}, 'Local deployment prepared'],
    ['Third-party tool vendor layout initialized', {}, 'Third-party tool vendor layout initialized'],
    ['Tool deployment script written', {}, 'Tool deployment script written'],
    [
      'Tool install command executed: npm i',
      { entity_id: 'tool-1' },
      'Tool install command executed: tool-1',
    ],
    ['Task task-12 moved to running', {}, 'Task moved: task-12: Running'],
    ['Task task-12 moved to on-hold', {}, 'Task moved: task-12: on-hold'],
    ['Task task-12 started', {}, 'Task started: task-12'],
    ['Schedule schedule-1 created task task-30', {}, 'Scheduled task created: task-30'],
    ['Confirmation required: deploy for task-12', {}, 'Confirmation required: task-12'],
    [
      'CEO Agent failed to generate a valid spec patch.',
      {},
      'CEO Agent failed to generate a valid spec patch.',
    ],
    ['Updated task task-7', { entity_id: 'task-7' }, 'Updated task task-7'],
    ['Created employee dev-2', { entity_type: 'employee', entity_id: 'dev-2' }, 'Created employee dev-2'],
    ['Archived product web', { entity_type: 'product', entity_id: 'web' }, 'Archived product web'],
    [
      'Approved deploy for task-12',
      { type: 'confirmation.approved', entity_id: 'confirmation-1' },
      'Approved confirmation confirmation-1',
    ],
    ['Rejected deploy.prod for task-12', { type: 'task.updated' }, 'Rejected Task updated task-12'],
    ['Runtime paused: budget exhausted', {}, 'Runtime paused: budget exhausted'],
    ['Runtime paused', {}, 'Runtime paused'],
    ['Runtime resumed', {}, 'Runtime resumed'],
    ['Runtime resumed early', {}, 'Runtime resumed early'],
    [undefined, { entity_type: 'widget', entity_id: undefined }, 'entity.widget/unknown entity'],
    [undefined, { entity_type: undefined }, 'Entity/task-12'],
  ])('shows %j as %j in English', (summary, extra, text) => {
    expect(eventSummaryText(event(summary, extra), en)).toBe(text);
  });

  it('localises the sentences in Chinese and falls back to the report words', () => {
    expect(eventSummaryText(event('Task task-12 moved to running'), zh)).toBe(
      `${zh('eventSummary.taskMoved')}task-12${zh('punctuation.colon')}${zh('status.running')}`,
    );
    expect(eventSummaryText(event('See the summary'), zh)).toBe(`See the ${zh('reportSection.summary')}`);
  });

  it('searches the label shown in Chinese', () => {
    const text = eventSearchText({ type: 'task.created', summary: 'Created task task-1' }, zh);
    expect(text).toContain(zh('eventType.task.created').toLowerCase());
    expect(text).toContain('task-1');
  });
});
