/**
 * The memory entries written after each task outcome: context for the product and for the
 * employee, a brief for the CEO, the decisions taken and, when the run did not succeed, the
 * lessons from its failure. One file per task and kind, so the memory view groups them by task
 * and a later run of the same product or employee finds them.
 */
import type { Task } from '../../store/index.js';
import { writeDocumentsDurable, type DocumentWrite } from '../documents/write.js';
import { bullets, frontMatter, oneLine, section } from './markdown.js';

export const MEMORY_KINDS = [
  'product-context',
  'employee-context',
  'ceo-brief',
  'decisions-summary',
  'failure-lessons',
] as const;
export type MemoryKind = (typeof MEMORY_KINDS)[number];

/** What a finished run left behind, as the memory writers need it. */
export interface TaskOutcome {
  task: Pick<
    Task,
    | 'id'
    | 'title'
    | 'goal'
    | 'product_id'
    | 'assignee_employee_id'
    | 'workflow_id'
    | 'attempt_count'
    | 'acceptance_criteria'
  >;
  status: 'reported' | 'blocked' | 'failed';
  report_path: string | null;
  summary: string;
  risks: string[];
  next_steps: string[];
  reason: string | null;
  product_name: string | null;
  employee_name: string;
  at: Date;
  /** The run reported work but its branch changed nothing: what it claims is not borne out. */
  unverified?: boolean;
}

export interface WrittenEntry {
  path: string;
  kind: MemoryKind;
  entity_id: string | null;
}

interface EntryPlan {
  kind: MemoryKind;
  folder: string;
  entity_id: string | null;
  title: string;
  body: string;
}

function outcomeLine(outcome: TaskOutcome): string {
  if (outcome.status === 'reported') {
    const claim = oneLine(outcome.summary) || 'no summary';
    if (outcome.unverified) return `Task ${outcome.task.id} reported, unverified (its run changed no files): ${claim}`;
    return `Task ${outcome.task.id} reported: ${claim}`;
  }
  return `Task ${outcome.task.id} ${outcome.status}: ${oneLine(outcome.reason ?? '') || 'no reason given'}`;
}

function plans(outcome: TaskOutcome): EntryPlan[] {
  const { task } = outcome;
  const productId = task.product_id;
  const changed = section('What Changed', outcomeLine(outcome));
  const excerpt = section('Report Excerpt', outcome.summary);
  const out: EntryPlan[] = [];
  if (productId) {
    out.push({
      kind: 'product-context',
      folder: `products/${productId}`,
      entity_id: productId,
      title: `Product context: ${outcome.product_name ?? productId}`,
      body:
        changed +
        section('Why It Matters', `Goal for the product: ${oneLine(task.goal) || task.title}`) +
        excerpt +
        section('Next Steps', bullets(outcome.next_steps)),
    });
  }
  out.push({
    kind: 'employee-context',
    folder: `employees/${task.assignee_employee_id}`,
    entity_id: task.assignee_employee_id,
    title: `Employee context: ${outcome.employee_name}`,
    body:
      changed +
      section(
        'Why It Matters',
        `${outcome.employee_name} worked on "${oneLine(task.title)}" in ${task.attempt_count} attempt(s) and the run ended ${outcome.status}.`,
      ) +
      excerpt,
  });
  out.push({
    kind: 'ceo-brief',
    folder: 'ceo-brief',
    entity_id: productId,
    title: `CEO brief: ${oneLine(task.title, 120)}`,
    body: changed + section('Risks', bullets(outcome.risks)) + section('Next Steps', bullets(outcome.next_steps)),
  });
  out.push({
    kind: 'decisions-summary',
    folder: 'decisions',
    entity_id: productId,
    title: `Decisions: ${oneLine(task.title, 120)}`,
    body:
      changed +
      section(
        'Why It Matters',
        outcome.status === 'reported'
          ? 'The work was reported against these acceptance criteria; review the report before relying on it.'
          : `The run ended ${outcome.status}; the acceptance criteria below are still open.`,
      ) +
      section('Acceptance Criteria', bullets(task.acceptance_criteria)),
  });
  if (outcome.status !== 'reported') {
    out.push({
      kind: 'failure-lessons',
      folder: 'failure-lessons',
      entity_id: productId ?? task.assignee_employee_id,
      title: `Failure lesson: ${oneLine(task.title, 120)}`,
      body:
        changed +
        section(
          'Why It Matters',
          `Check this before running similar work again: ${oneLine(outcome.reason ?? '') || 'the run gave no reason'}.`,
        ) +
        section('Risks', bullets(outcome.risks)),
    });
  }
  return out;
}

/** The memory entries of one outcome and their text, to write. */
export function outcomeMemory(outcome: TaskOutcome): { entry: WrittenEntry; document: DocumentWrite }[] {
  const sources = [outcome.report_path, `tasks/${outcome.task.id}`].filter((source): source is string => !!source);
  return plans(outcome).map((plan) => {
    const relative = `memory/${plan.folder}/${outcome.task.id}.md`;
    const content =
      frontMatter({
        kind: plan.kind,
        entity_id: plan.entity_id,
        task_id: outcome.task.id,
        product_id: outcome.task.product_id,
        employee_id: outcome.task.assignee_employee_id,
        workflow_id: outcome.task.workflow_id,
        status: outcome.status,
        verified: outcome.unverified ? 'false' : undefined,
        sources: sources.join(', '),
        updated_at: outcome.at.toISOString(),
      }) + `# ${plan.title}\n\n${plan.body}## Sources\n\n${bullets(sources)}\n`;
    return { entry: { path: relative, kind: plan.kind, entity_id: plan.entity_id }, document: { relative, content } };
  });
}

/** Writes the memory entries of some outcomes together and says what was written. */
export async function writeOutcomeMemory(hq: string, ...outcomes: TaskOutcome[]): Promise<WrittenEntry[]> {
  const planned = outcomes.flatMap(outcomeMemory);
  await writeDocumentsDurable(
    hq,
    'memory',
    planned.map((item) => item.document),
  );
  return planned.map((item) => item.entry);
}
