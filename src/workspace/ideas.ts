import fs from 'node:fs';
import path from 'node:path';
import { invalid } from '../errors.js';
import { CEO_AGENT_ID, type Schedule, type Task } from '../store/index.js';
import type { Workspace } from './context.js';
import { requireActiveEmployee, requireProduct } from './lookups.js';
import { insertSchedule, parseScheduleRequest, type ScheduleRequest } from './schedules.js';
import { titleFromIdea } from './spec-writer.js';
import { insertTask, specImmediately } from './tasks/index.js';
import { boolean, has, nullableText, objectBody, text, textList, type Body } from './validate.js';

export interface IdeaInput {
  description: string;
  product_id: string | null;
  preferred_assignee_employee_id: string | null;
  attachments: string[];
  auto_generate_spec: boolean;
  schedule: ScheduleRequest | null;
}

const IDEA_FIELDS = [
  'description',
  'product_id',
  'preferred_assignee_employee_id',
  'attachments',
  'auto_generate_spec',
  'schedule',
];

/**
 * An attached directory is a path typed or chosen on this machine: it must be absolute and name an
 * existing directory, so that a mistyped path is caught now rather than when an employee reads it.
 */
function requireDirectory(entry: string): string {
  if (!path.isAbsolute(entry)) {
    throw invalid(
      `The attached directory "${entry}" is not an absolute path; write it from the root, like /home/me/notes.`,
    );
  }
  let stat: fs.Stats;
  try {
    stat = fs.statSync(entry);
  } catch {
    throw invalid(`The attached directory "${entry}" does not exist.`);
  }
  if (!stat.isDirectory()) throw invalid(`The attached path "${entry}" is a file, not a directory.`);
  return entry;
}

/** Validates an idea (JSON body, or the fields of an upload form already decoded). */
export function parseIdea(workspace: Workspace, rawBody: unknown): IdeaInput {
  const body: Body = objectBody(rawBody);
  const unknown = Object.keys(body).filter((key) => !IDEA_FIELDS.includes(key));
  if (unknown.length > 0) throw invalid(`Unknown idea field ${unknown.join(', ')}.`);
  const description = has(body, 'description') ? text(body.description, 'description') : '';
  if (description.trim() === '') {
    throw invalid('Describe the idea before saving it: the description is empty.');
  }
  const productId = nullableText(body.product_id, 'product_id');
  if (productId) requireProduct(workspace, productId);
  const assignee = nullableText(body.preferred_assignee_employee_id, 'preferred_assignee_employee_id');
  if (assignee) requireActiveEmployee(workspace, assignee, 'preferred_assignee_employee_id');
  const attachments = has(body, 'attachments')
    ? textList(body.attachments, 'attachments', { max: 50 })
        .map((entry) => entry.trim())
        .filter(Boolean)
        .map(requireDirectory)
    : [];
  const autoSpec = has(body, 'auto_generate_spec') ? boolean(body.auto_generate_spec, 'auto_generate_spec') : true;
  const schedule = body.schedule === null || body.schedule === undefined ? null : parseScheduleRequest(body.schedule);
  return {
    description,
    product_id: productId,
    preferred_assignee_employee_id: assignee,
    attachments,
    auto_generate_spec: autoSpec,
    schedule,
  };
}

/**
 * Creates the record an idea stands for: a schedule when it asks for one,
 * otherwise a task in `idea` (specified at once by the built-in writer when
 * `auto_generate_spec` is on). Returns the created record.
 */
export function createIdea(
  workspace: Workspace,
  idea: IdeaInput,
  options: { id?: string; uploads?: string[] } = {},
): Task | Schedule {
  if (idea.schedule) {
    return insertSchedule(
      workspace,
      {
        raw_idea: idea.description,
        product_id: idea.product_id,
        preferred_assignee_employee_id: idea.preferred_assignee_employee_id,
        attachments: idea.attachments,
        auto_generate_spec: idea.auto_generate_spec,
        schedule: idea.schedule,
        uploads: options.uploads ?? [],
      },
      options.id,
    );
  }
  // The idea and its automatic spec commit together: acknowledged means both are stored.
  return workspace.store.transaction(() => {
    const task = insertTask(
      workspace,
      {
        title: titleFromIdea(idea.description),
        description: idea.description,
        product_id: idea.product_id,
        assignee_employee_id: idea.preferred_assignee_employee_id ?? CEO_AGENT_ID,
        attachments: idea.attachments,
        uploads: options.uploads ?? [],
        auto_generate_spec: idea.auto_generate_spec,
        preferred_assignee_employee_id: idea.preferred_assignee_employee_id,
      },
      options.id,
    );
    return idea.auto_generate_spec ? specImmediately(workspace, task) : task;
  });
}
