/**
 * Knowledge pages consolidated from memory: one for the company, one per product, employee and
 * workflow, one for failure lessons, and an index. A page says how many memory entries it rests
 * on and how far to trust it; its text depends only on those entries, so consolidating twice
 * over the same memory changes nothing.
 */
import type { MemoryEntry } from '../../workspace/documents/index.js';
import { bullets, frontMatter, oneLine } from '../memory/markdown.js';
import { newerFirst } from '../memory/related.js';

export interface PagePlan {
  path: string;
  kind: string;
  title: string;
  product_id?: string;
  employee_id?: string;
  sources: MemoryEntry[];
}

export interface PageNames {
  products: ReadonlyMap<string, string>;
  employees: ReadonlyMap<string, string>;
  workflows: ReadonlyMap<string, string>;
  /** The workflow each task ran under, to file its memory under that workflow. */
  taskWorkflows: ReadonlyMap<string, string>;
}

/** Points shown on a page; the Sources list names at most this many, newest first. */
const MAX_POINTS = 12;
const MAX_LISTED_SOURCES = 50;

/**
 * More independent sources saying the same thing make a page more trustworthy; the several
 * entries one run leaves (product context, brief, decisions) count as one source.
 */
export function confidenceFor(sourceCount: number): 'low' | 'medium' | 'high' {
  if (sourceCount >= 10) return 'high';
  if (sourceCount >= 3) return 'medium';
  return 'low';
}

function safeId(id: string): boolean {
  return /^[A-Za-z0-9][A-Za-z0-9_.-]{0,199}$/.test(id) && !id.includes('..');
}

/** Which pages the memory makes, each with the entries it rests on. */
export function planPages(entries: readonly MemoryEntry[], names: PageNames): PagePlan[] {
  const company: MemoryEntry[] = [];
  const failures: MemoryEntry[] = [];
  const byProduct = new Map<string, MemoryEntry[]>();
  const byEmployee = new Map<string, MemoryEntry[]>();
  const byWorkflow = new Map<string, MemoryEntry[]>();
  const add = (map: Map<string, MemoryEntry[]>, key: string, entry: MemoryEntry): void => {
    const list = map.get(key);
    if (list) list.push(entry);
    else map.set(key, [entry]);
  };
  for (const entry of entries) {
    const entity = entry.entity_id ?? '';
    if (entry.kind === 'ceo-brief' || entry.kind === 'decisions-summary') company.push(entry);
    if (entry.kind === 'failure-lessons') failures.push(entry);
    if (names.products.has(entity) && entry.kind !== 'failure-lessons') add(byProduct, entity, entry);
    if (entry.kind === 'employee-context' && safeId(entity)) add(byEmployee, entity, entry);
    const workflow = entry.task_id ? names.taskWorkflows.get(entry.task_id) : undefined;
    if (workflow && entry.kind === 'ceo-brief' && safeId(workflow)) add(byWorkflow, workflow, entry);
  }
  const plans: PagePlan[] = [
    { path: 'brain/company.md', kind: 'company_brain', title: 'Company knowledge', sources: company },
    { path: 'brain/failure-lessons.md', kind: 'failure_lessons', title: 'Failure lessons', sources: failures },
  ];
  for (const [id, sources] of byProduct) {
    if (!safeId(id)) continue;
    const name = names.products.get(id) ?? id;
    plans.push({
      path: `brain/products/${id}.md`,
      kind: 'product_brain',
      title: `Product: ${name}`,
      product_id: id,
      sources,
    });
  }
  for (const [id, sources] of byEmployee) {
    const name = names.employees.get(id) ?? id;
    plans.push({
      path: `brain/employees/${id}.md`,
      kind: 'employee_brain',
      title: `Employee: ${name}`,
      employee_id: id,
      sources,
    });
  }
  for (const [id, sources] of byWorkflow) {
    const name = names.workflows.get(id) ?? id;
    plans.push({ path: `brain/workflows/${id}.md`, kind: 'workflow_brain', title: `Workflow: ${name}`, sources });
  }
  return plans.filter((plan) => plan.sources.length > 0);
}

/** The runs (or, for entries of no task, the files) a page's entries come from. */
export function distinctSources(entries: readonly MemoryEntry[]): number {
  return new Set(entries.map((entry) => entry.task_id || entry.path)).size;
}

/** Each point once: the entries of one run repeat its outcome line. */
function uniquePoints(sources: readonly MemoryEntry[]): string[] {
  const seen = new Set<string>();
  const points: string[] = [];
  for (const entry of sources) {
    const text = firstLine(entry.excerpt) || entry.title;
    if (seen.has(text)) continue;
    seen.add(text);
    points.push(`${text} (${entry.path})`);
    if (points.length === MAX_POINTS) break;
  }
  return points;
}

function firstLine(excerpt: string): string {
  const line = excerpt
    .split('\n')
    .map((text) => text.trim())
    .find((text) => text !== '' && !text.startsWith('#'));
  return oneLine(line ?? '', 240);
}

/** The page's full text. */
export function renderPage(plan: PagePlan): string {
  const sources = [...plan.sources].sort(newerFirst);
  const count = sources.length;
  const distinct = distinctSources(sources);
  const confidence = confidenceFor(distinct);
  const points = uniquePoints(sources);
  const listed = sources.slice(0, MAX_LISTED_SOURCES).map((entry) => entry.path);
  const more = count > listed.length ? `\n\n…and ${count - listed.length} older entries.` : '';
  return (
    frontMatter({
      kind: plan.kind,
      product_id: plan.product_id,
      employee_id: plan.employee_id,
      source_count: count,
      distinct_sources: distinct,
      confidence,
      updated_at: sources[0]?.updated_at,
    }) +
    `# ${plan.title}\n\n` +
    `Consolidated from ${count} memory ${count === 1 ? 'entry' : 'entries'} of ${distinct} ` +
    `${distinct === 1 ? 'source' : 'sources'}; confidence ${confidence}.\n\n` +
    `## What We Know\n\n${bullets(points)}\n\n` +
    `## Sources\n\n${bullets(listed)}${more}\n`
  );
}

/** The index page listing every knowledge page with its source count. */
export function renderIndex(plans: readonly PagePlan[]): string {
  const lines = plans.map(
    (plan) => `[${plan.title}](${plan.path.replace(/^brain\//, '')}) · ${plan.sources.length} sources`,
  );
  return `${frontMatter({ kind: 'brain_index' })}# Brain index\n\nKnowledge pages consolidated from memory.\n\n${bullets(lines)}\n`;
}
