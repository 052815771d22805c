import type { Product, Task } from '../../store/index.js';
import type { MemoryRef } from '../protocol.js';
import { bulletList } from './markdown.js';

/** The task's spec as Markdown, the part every prompt and context pack shares. */
export function specMarkdown(task: Task, product: Product | null): string {
  return [
    `# ${task.title}`,
    '',
    `Task: ${task.id}`,
    product ? `Product: ${product.name} (${product.id})` : 'Product: none',
    '',
    '## Goal',
    task.goal || task.description,
    '',
    '## Context',
    task.context || task.description,
    '',
    '## Scope',
    bulletList(task.scope),
    '',
    '## Out of scope',
    bulletList(task.out_of_scope),
    '',
    '## Acceptance criteria',
    bulletList(task.acceptance_criteria),
    '',
    '## Required evidence',
    bulletList(task.required_evidence),
    '',
    '## Requested actions',
    bulletList(task.requested_actions),
  ].join('\n');
}

export function memoryMarkdown(memory: readonly MemoryRef[]): string {
  if (memory.length === 0) return 'No related memory yet.';
  return memory.map((entry) => `### ${entry.title} (${entry.path})\n\n${entry.excerpt}`).join('\n\n');
}

const RESULT_INSTRUCTIONS = `## How to answer

Work in the current directory. When done, answer with one JSON object:
{"status": "reported" | "blocked" | "failed", "summary": "...", "output": "...", "evidence": [...],
"risks": [...], "next_steps": [...], "files": [paths relative to the working directory],
"blocked_reason": "...", "failure_reason": "..."}`;

/**
 * The prompt of a run: the spec, the employee's own instructions, the related memory and any
 * further sections (where to work, the reference material), each followed by a blank line.
 */
export function runPrompt(
  task: Task,
  product: Product | null,
  employeePrompt: string,
  memory: MemoryRef[],
  sections: readonly string[] = [],
): string {
  return [
    employeePrompt.trim() ? `${employeePrompt.trim()}\n` : '',
    specMarkdown(task, product),
    '',
    '## Related memory',
    memoryMarkdown(memory),
    '',
    ...sections.filter((section) => section !== '').flatMap((section) => [section, '']),
    RESULT_INSTRUCTIONS,
  ].join('\n');
}

const SPEC_FIELDS =
  '"goal", "context", "scope", "out_of_scope", "acceptance_criteria", "required_evidence", "requested_actions", ' +
  '"product_id", "assignee_employee_id", "reviewer_employee_id"';

/** The prompt that asks the CEO agent for a spec (a new idea, or a revision of a blocked task). */
export function specPrompt(
  task: Task,
  product: Product | null,
  employees: Array<{ id: string; role: string }>,
  memory: MemoryRef[],
  blockedReason?: string,
): string {
  const ask = blockedReason
    ? `The task below is blocked: ${blockedReason}\nRevise its spec so that it can be done.`
    : 'Turn the idea below into a bounded task spec.';
  return [
    ask,
    '',
    '## Idea',
    task.description,
    '',
    blockedReason ? `${specMarkdown(task, product)}\n` : '',
    product ? `Product: ${product.name} (${product.id})` : 'Product: none',
    task.attachments.length > 0 ? `Attachments: ${task.attachments.join(', ')}` : '',
    '',
    '## Employees',
    bulletList(employees.map((employee) => `${employee.id}: ${employee.role}`)),
    '',
    '## Related memory',
    memoryMarkdown(memory),
    '',
    `Answer with one JSON object {"spec": {...}} whose spec holds ${SPEC_FIELDS}; lists are lists of strings.`,
  ].join('\n');
}
