/** Action keys: entity word, id and action word joined by colons; "global" when none is given. */
export const GLOBAL_ACTION = 'global';

export type ActionEntity = 'task' | 'schedule' | 'confirmation' | 'employee' | 'product' | 'idea' | 'runtime';

export function actionKey(entity: ActionEntity, id: string, action: string): string {
  return `${entity}:${id}:${action}`;
}

/** The key of the reload that follows a submitted idea. */
export const IDEA_CREATED_KEY = actionKey('idea', 'create', 'refresh');

/**
 * An idea's spec is pending while its spec action runs, while it awaits automatic spec generation, or
 * while the service says the CEO is writing it.
 */
export function isSpecPending(
  task: { id: string; spec_pending?: boolean },
  pendingAction: string | null,
  pendingSpecTaskIds: readonly string[],
): boolean {
  return (
    task.spec_pending === true ||
    pendingAction === actionKey('task', task.id, 'spec') ||
    pendingSpecTaskIds.includes(task.id)
  );
}

/** A new spec cannot be asked for while the service writes one or one awaits automatic generation. */
export function isSpecLocked(
  task: { id: string; spec_pending?: boolean },
  pendingSpecTaskIds: readonly string[],
): boolean {
  return task.spec_pending === true || pendingSpecTaskIds.includes(task.id);
}
