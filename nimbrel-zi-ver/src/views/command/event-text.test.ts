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

  // In Chinese every sentence form reads differently from the English summary that the fallback would
  // show, so each row fails when its pattern is gone.
  it.each<[string, Partial<WorkspaceEvent>, string]>([
    ['ZI Ver static assets installed', {}, 'ZI Ver 静态资源已安装'],
    ['Tool bootstrap completed: ok', {}, '工具引导已完成: 正常'],
    ['Tool bootstrap completed: attention required', {}, '工具引导已完成: 需要处理'],
    ['Tool bootstrap completed: 3 warnings', {}, '工具引导已完成: 3 warnings'],
    ['Tool audit completed: 4 tools', {}, '工具审计已完成'],
    ['Local deployment prepared: /srv', {}, '本地部署已准备'],
    ['Third-party tool vendor layout initialized', {}, '第三方工具供应目录已初始化'],
    ['Tool deployment script written', {}, '工具部署脚本已写入'],
    ['Tool install command executed: npm i', { entity_id: 'tool-1' }, '工具安装命令已执行: tool-1'],
    ['Task task-12 moved to running', {}, '任务已移动：task-12: 运行中'],
    ['Task task-12 moved to on-hold', {}, '任务已移动：task-12: on-hold'],
    ['Task task-12 started', {}, '任务已开始：task-12'],
    ['Schedule schedule-1 created task task-30', {}, '计划已创建任务：task-30'],
    ['Confirmation required: deploy for task-12', {}, '需要确认：task-12'],
    ['CEO Agent failed to generate a valid spec patch.', {}, 'CEO 未能编写有效的 Spec。'],
    ['Task task-12 queued to run again', {}, '任务已重新排队：task-12'],
    ['Context pack written for task-12', {}, '上下文包已写入：task-12'],
    ['Memory written for task-12: 4 entries', {}, '记忆已写入：task-12: 4 条'],
    ['Brain updated: 3 pages', { entity_type: 'company', entity_id: 'brain' }, '知识已更新：3 个页面'],
    ['Brain update failed', {}, '知识更新失败'],
    ['Brain checked', {}, '知识页面已检查'],
    ['Updated runtime settings', { entity_type: 'runtime', entity_id: 'settings' }, 'Runtime 设置已更改'],
    [
      'Created company brain/patches/2026-06-01-company.md',
      { entity_type: 'company' },
      '文档已写入：2026-06-01-company',
    ],
    ['Updated company brain/products/kit.md', { entity_type: 'company' }, '文档已更新：kit'],
    [
      'Updated company brain',
      { type: 'brain.consolidate.completed', entity_type: 'company' },
      '大脑整合完成',
    ],
    [
      'Rejected brain.patch for brain/company.md',
      { type: 'brain.patch.rejected', entity_type: 'company' },
      '大脑 Patch 已拒绝: company',
    ],
    ['Updated task task-7', { entity_id: 'task-7' }, '已更新任务 task-7'],
    [
      'Updated schedule schedule-2',
      { entity_type: 'schedule', entity_id: 'schedule-2' },
      '已更新计划 schedule-2',
    ],
    ['Created employee dev-2', { entity_type: 'employee', entity_id: 'dev-2' }, '已创建员工 dev-2'],
    ['Archived product web', { entity_type: 'product', entity_id: 'web' }, '已归档产品 web'],
    [
      'Approved deploy for task-12',
      { type: 'confirmation.approved', entity_id: 'confirmation-1' },
      '已批准确认 task-12',
    ],
    ['Rejected deploy.prod for task-12', { type: 'task.updated' }, '已拒绝任务已更新 task-12'],
    ['Runtime paused: budget exhausted', {}, 'Runtime 已暂停: 预算已用完'],
    ['Runtime paused: lunch', {}, 'Runtime 已暂停: lunch'],
    ['Runtime paused', {}, 'Runtime 已暂停'],
    ['Runtime resumed', {}, 'Runtime 已恢复'],
  ])('shows %j in Chinese as %j', (summary, extra, text) => {
    expect(eventSummaryText(event(summary, extra), zh)).toBe(text);
  });

  it.each<[string | undefined, Partial<WorkspaceEvent>, string]>([
    ['Runtime resumed early', {}, 'Runtime resumed early'],
    ['See the summary', {}, 'See the summary'],
    [undefined, { entity_type: 'widget', entity_id: undefined }, 'entity.widget/unknown entity'],
    [undefined, { entity_type: undefined }, 'Entity/task-12'],
  ])('falls back for %j to the summary as written, or the entity and id', (summary, extra, text) => {
    expect(eventSummaryText(event(summary, extra), en)).toBe(text);
  });

  it.each([
    ['Memory written for task-12: 1 entry', 'Memory written: task-12: 1 entry'],
    ['Memory written for task-12: 2 entries', 'Memory written: task-12: 2 entries'],
    ['Brain updated: 1 page', 'Knowledge updated: 1 page'],
  ])('counts %j in English as %j', (summary, text) => {
    expect(eventSummaryText(event(summary), en)).toBe(text);
  });

  describe('names records by title', () => {
    const titles = new Map([
      ['task-12', 'Fix the login page'],
      ['task-30', 'Weekly digest, run 3'],
    ]);
    it.each<[string, Partial<WorkspaceEvent>, string]>([
      ['Task task-12 moved to blocked', {}, 'Task moved: Fix the login page: Blocked'],
      ['Task task-12 moved to blocked', { entity_title: 'Old title' }, 'Task moved: Old title: Blocked'],
      ['Schedule schedule-1 created task task-30', {}, 'Scheduled task created: Weekly digest, run 3'],
      [
        'Approved revise_spec for task-12',
        { type: 'confirmation.approved', entity_type: 'confirmation', entity_id: 'confirmation-1' },
        'Approved confirmation Fix the login page',
      ],
      [
        'Rejected revise_spec for task-12',
        { type: 'confirmation.rejected', entity_id: 'confirmation-1', entity_title: 'Title when filed' },
        'Rejected confirmation Title when filed',
      ],
      [
        'CEO Agent failed to generate a valid spec patch for "Fix the login page": context must be a text',
        {},
        'The CEO could not write the spec: Fix the login page: context must be a text',
      ],
      [
        'CEO Agent failed to revise the spec of "Fix the login page": scope must be a list of texts',
        {},
        'The CEO could not revise the spec: Fix the login page: scope must be a list of texts',
      ],
      [
        'CEO Agent is writing the spec of "Fix the login page"',
        {},
        'The CEO is writing the spec: Fix the login page',
      ],
      ['Task "Fix the login page" stopped by ada', {}, 'Task stopped: Fix the login page: ada'],
      ['Task task-99 moved to running', { entity_id: 'task-99' }, 'Task moved: task-99: Running'],
    ])('%j reads %j', (summary, extra, text) => {
      expect(eventSummaryText(event(summary, extra), en, titles)).toBe(text);
    });
  });

  it('never shows an HQ path', () => {
    const paths = ['Created company brain/patches/2026-06-01-a.md', 'Updated company memory/tasks/task-1.md'];
    for (const summary of paths) expect(eventSummaryText(event(summary), en)).not.toMatch(/\//);
  });

  it('searches the label shown in Chinese', () => {
    const text = eventSearchText({ type: 'task.created', summary: 'Created task task-1' }, zh);
    expect(text).toContain(zh('eventType.task.created').toLowerCase());
    expect(text).toContain('task-1');
  });
});
