import type { MessageKey, Translate } from 'src/i18n';
import { ServiceError } from '../../../api/errors';
import type { TaskChanges } from '../../../model/changes';

/** A text with its `{name}` placeholders filled, each with the text of its value. */
export function fill(
  t: Translate,
  key: MessageKey,
  values: Readonly<Record<string, string | number>>,
): string {
  let text = t(key);
  for (const [name, value] of Object.entries(values)) text = text.replace(`{${name}}`, () => String(value));
  return text;
}

/**
 * A refused merge in the person's words: the conflicting files, or the checkout to tidy first. The
 * service's own message stays the reason of any other refusal.
 */
export function mergeRefusal(error: unknown, changes: TaskChanges | null, t: Translate): Error {
  if (!(error instanceof ServiceError)) return error instanceof Error ? error : new Error(String(error));
  const base = changes?.repository?.base_branch ?? '';
  if (error.code === 'ERR_MERGE_CONFLICT') {
    const files = changes?.conflicts.length ? changes.conflicts.join(', ') : '';
    return new Error(fill(t, 'changes.refusedConflict', { base, files }));
  }
  if (error.code === 'ERR_CHECKOUT_DIRTY') {
    const path = /changes in (.+) first$/.exec(error.message)?.[1] ?? changes?.repository?.path ?? '';
    return new Error(fill(t, 'changes.refusedDirty', { path }));
  }
  return new Error(fill(t, 'changes.refusedOther', { reason: error.message }));
}
