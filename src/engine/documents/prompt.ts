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

/** Each member of the spec object and its kind, as the answer must give it. */
export const SPEC_FIELD_TYPES: ReadonlyArray<[string, string]> = [
  ['goal', 'text (required): the outcome in one or two sentences'],
  ['context', 'text: background the employee needs; several lines in one string'],
  ['scope', 'list of texts: what the work covers'],
  ['out_of_scope', 'list of texts: what it leaves out'],
  ['acceptance_criteria', 'list of texts: how a reviewer checks it is done'],
  ['required_evidence', 'list of texts: what the report must show'],
  ['requested_actions', 'list of texts: the steps to take'],
  ['product_id', 'text: the id of the product, or null'],
  ['assignee_employee_id', 'text: the id of an active employee from the list above'],
  ['reviewer_employee_id', 'text: the id of an active employee'],
];

function productLines(product: Product | null, productFolder: string | null): string {
  if (!product) return 'Product: none';
  const lines = [`Product: ${product.name} (${product.id})`];
  if (productFolder) {
    lines.push(
      `The product's files are in ${productFolder}. Read them there (they are read-only for you) ` +
        'so that the spec fits the product as it is.',
    );
  }
  return lines.join('\n');
}

/** The prompt that asks the CEO agent for a spec (a new idea, or a revision of a blocked task). */
export function specPrompt(
  task: Task,
  product: Product | null,
  employees: Array<{ id: string; role: string }>,
  memory: MemoryRef[],
  blockedReason?: string,
  productFolder: string | null = null,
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
    productLines(product, productFolder),
    task.attachments.length > 0 ? `Attachments: ${task.attachments.join(', ')}` : '',
    '',
    '## Employees',
    bulletList(employees.map((employee) => `${employee.id}: ${employee.role}`)),
    '',
    '## Related memory',
    memoryMarkdown(memory),
    '',
    '## How to answer',
    'Answer with one JSON object {"spec": {...}} whose spec holds these members:',
    bulletList(SPEC_FIELD_TYPES.map(([field, kind]) => `"${field}": ${kind}`)),
    'A text is one JSON string (use \\n for line breaks); a list of texts is a JSON array of strings.',
  ].join('\n');
}
