/** The contract between the engine and an adapter program (docs/adapter-protocol.md). */
import type { Employee, Product, Task } from '../store/index.js';
import type { RepositoryRef } from './repository/worktree.js';
import type { RunInput } from './run-inputs.js';

export const REQUEST_KIND = 'nimbrel.adapter.request.v1';

export type Purpose = 'run' | 'spec' | 'revise';

export interface MemoryRef {
  path: string;
  title: string;
  kind: string;
  excerpt: string;
}

export interface AdapterRequest {
  kind: typeof REQUEST_KIND;
  purpose: Purpose;
  task: Task;
  employee: Employee;
  product: Product | null;
  prompt: string;
  context_pack_path: string;
  memory: MemoryRef[];
  workdir: string;
  /** The product's repository when the run works in a worktree of it, else null. */
  repository: RepositoryRef | null;
  /** The idea's uploaded files and named directories; always a list. */
  inputs: RunInput[];
  result_file: string;
  attempt: number;
}

export const RESULT_STATUSES = ['reported', 'blocked', 'failed'] as const;
export type ResultStatus = (typeof RESULT_STATUSES)[number];

export interface AdapterResult {
  status: ResultStatus;
  summary: string;
  output: string;
  evidence: string[];
  risks: string[];
  next_steps: string[];
  files: string[];
  blocked_reason: string;
  failure_reason: string;
  cost_usd: number;
  /** Only answers to a `spec` or `revise` request carry it. */
  spec: Record<string, unknown> | null;
}

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === undefined || value === null) return '';
  return typeof value === 'object' ? JSON.stringify(value, null, 2) : String(value);
}

function listOf(value: unknown): string[] {
  if (value === undefined || value === null) return [];
  const items = Array.isArray(value) ? value : [value];
  return items.map(textOf).filter((item) => item.trim() !== '');
}

/**
 * Reads an adapter's answer into a result, tolerantly: every member is optional, texts may come as
 * other values and lists as single items. Only a value that is not a JSON object is refused.
 */
export function toResult(value: unknown): AdapterResult | string {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return 'the result is not a JSON object';
  }
  const source = value as Record<string, unknown>;
  const status = source.status ?? 'reported';
  if (!RESULT_STATUSES.includes(status as ResultStatus)) {
    return `the result's status "${textOf(status).slice(0, 40)}" is not reported, blocked or failed`;
  }
  const cost = Number(source.cost_usd ?? 0);
  const spec = source.spec;
  return {
    status: status as ResultStatus,
    summary: textOf(source.summary),
    output: textOf(source.output),
    evidence: listOf(source.evidence),
    risks: listOf(source.risks),
    next_steps: listOf(source.next_steps),
    files: listOf(source.files),
    blocked_reason: textOf(source.blocked_reason),
    failure_reason: textOf(source.failure_reason),
    cost_usd: Number.isFinite(cost) && cost > 0 ? cost : 0,
    spec: typeof spec === 'object' && spec !== null && !Array.isArray(spec) ? (spec as Record<string, unknown>) : null,
  };
}
