import { useState } from 'preact/hooks';
import { isVersionConflict } from '../../api/errors';
import {
  changedFields,
  resolveConflict,
  type ConflictChoice,
  type EditBase,
  type FieldValues,
} from './stale-edit';

/** What an edit form needs to know to follow the version rule. */
export interface StaleEditInput<F extends FieldValues> {
  /** The form's values as it first showed them. */
  opened: F;
  /** The collection version of that moment. */
  version: number | undefined;
  /** The same record as the latest snapshot has it (null when it is gone) and its collection version. */
  latest: F | null;
  latestVersion: number | undefined;
  /** The fields the form shows and may send. */
  fields: readonly (keyof F & string)[];
}

export interface Conflict<F extends FieldValues> {
  /** The fields of this form that changed elsewhere since it was opened (may be none). */
  fields: (keyof F & string)[];
  theirs: F;
}

/** Sends the changed fields with the version they were based on. */
export type SendChanges<F> = (changed: (keyof F & string)[], version: number | undefined) => Promise<unknown>;

/**
 * The version rule of an edit form (see `stale-edit.ts`) as state: the base, the refusal, and the two
 * ways out of it. `send` wraps the form's request; `resolve` gives the form its new values.
 */
export function useStaleEdit<F extends FieldValues>({
  opened,
  version,
  latest,
  latestVersion,
  fields,
}: StaleEditInput<F>) {
  const [base, setBase] = useState<EditBase<F>>({ values: opened, version });
  const [refused, setRefused] = useState(false);

  const conflict: Conflict<F> | null =
    refused && latest ? { fields: changedFields(base.values, latest, fields), theirs: latest } : null;

  /** The fields of `form` the person changed since the base. */
  const changes = (form: F, from: EditBase<F> = base) => changedFields(from.values, form, fields);

  const send = async (form: F, request: SendChanges<F>, from: EditBase<F> = base): Promise<unknown> => {
    setRefused(false);
    try {
      return await request(changes(form, from), from.version);
    } catch (failure) {
      if (isVersionConflict(failure)) setRefused(true);
      throw failure;
    }
  };

  /** The form after the person's choice; the base becomes the record as it is now. */
  const resolve = (choice: ConflictChoice, form: F): { form: F; base: EditBase<F> } => {
    if (!latest) return { form, base };
    const next = { values: latest, version: latestVersion };
    const resolved = resolveConflict(choice, { base: base.values, form, latest }, fields);
    setBase(next);
    setRefused(false);
    return { form: resolved, base: next };
  };

  return { base, conflict, changes, send, resolve };
}
