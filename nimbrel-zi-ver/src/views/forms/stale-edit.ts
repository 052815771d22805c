/**
 * The rule every edit form follows with versions. The form remembers the record as it first showed it
 * (the base) and the collection version of that moment; it sends only the fields the person changed,
 * with that version. When the service refuses because the collection moved on, the form compares the
 * base with the record as it is now, field by field, and the person chooses per form: take theirs into
 * the form, or keep theirs where they did not type and send their own fields again with the new version.
 */

// Any record-like form state; fields are read by name.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export type FieldValues = {};

const read = (values: FieldValues, name: string): unknown => (values as Record<string, unknown>)[name];

export interface EditBase<F extends FieldValues> {
  values: F;
  version: number | undefined;
}

function sameValue(left: unknown, right: unknown): boolean {
  return JSON.stringify(left ?? null) === JSON.stringify(right ?? null);
}

/** The fields whose value in `next` differs from `base`, in the order given. */
export function changedFields<F extends FieldValues>(
  base: F,
  next: F,
  fields: readonly (keyof F & string)[],
): (keyof F & string)[] {
  return fields.filter((name) => !sameValue(read(base, name), read(next, name)));
}

/** `values` with only the named members. */
export function onlyFields(values: FieldValues, fields: readonly string[]): Record<string, unknown> {
  return Object.fromEntries(Object.entries(values).filter(([name]) => fields.includes(name)));
}

export type ConflictChoice = 'theirs' | 'mine';

/**
 * The form after the person chose, and the base it now stands on (the record as it is now):
 * - theirs: every field changed elsewhere takes the other value; the person's other edits stay;
 * - mine: every field the person changed keeps their value; every other field takes the current one, so
 *   that sending the difference from the new base carries exactly the person's fields.
 */
export function resolveConflict<F extends FieldValues>(
  choice: ConflictChoice,
  { base, form, latest }: { base: F; form: F; latest: F },
  fields: readonly (keyof F & string)[],
): F {
  const taken = choice === 'theirs' ? changedFields(base, latest, fields) : undefined;
  const mine = changedFields(base, form, fields);
  const resolved: Record<string, unknown> = { ...form };
  for (const name of fields) {
    if (choice === 'theirs' ? taken!.includes(name) : !mine.includes(name))
      resolved[name] = read(latest, name);
  }
  return resolved as F;
}
