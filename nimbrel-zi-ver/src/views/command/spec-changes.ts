import { asText, stringList } from '../../format/text';
import { specPatchOf } from '../../model/board-filter';
import { SPEC_LIST_FIELDS } from '../../model/enums';
import type { Task } from '../../model/types';

const TEXT_FIELDS = ['goal', 'context', 'assignee_employee_id'] as const;

export type FieldChange =
  | { field: (typeof TEXT_FIELDS)[number]; kind: 'text'; before: string; after: string }
  | { field: (typeof SPEC_LIST_FIELDS)[number]; kind: 'list'; before: string[]; after: string[] };

function objectOf(value: unknown): Record<string, unknown> | undefined {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/**
 * The fields a proposed spec changes, in form order. "Before" is the spec as it stood when the
 * revision was proposed (`spec_before`), or the task as it is now when the payload does not carry it.
 * A field the proposal leaves out, or sets to what it already was, is no change.
 */
export function specChanges(payload: unknown, task: Partial<Task> | undefined): FieldChange[] {
  const patch = specPatchOf(payload);
  if (!patch) return [];
  const before =
    objectOf(objectOf(payload)?.spec_before) ?? (task as Record<string, unknown> | undefined) ?? {};
  const changes: FieldChange[] = [];
  for (const field of TEXT_FIELDS) {
    if (typeof patch[field] !== 'string') continue;
    const [was, now] = [asText(before[field]), asText(patch[field])];
    if (was !== now) changes.push({ field, kind: 'text', before: was, after: now });
  }
  for (const field of SPEC_LIST_FIELDS) {
    if (!Array.isArray(patch[field])) continue;
    const [was, now] = [stringList(before[field]), stringList(patch[field])];
    if (was.join('\n') !== now.join('\n')) changes.push({ field, kind: 'list', before: was, after: now });
  }
  return changes;
}
