import { actionKey, type ActionEntity } from '../../model/actions';
import type { RunAction, ViewData } from '../../shell/view-props';
import type { ActionButtonProps } from '../../widgets/buttons';

export interface PatchContext extends Pick<ViewData, 'busy' | 'pendingAction'> {
  run: RunAction;
}

/**
 * The props of a card's status button (pause, resume, archive): it runs `send` under the record's action
 * key, shows the spinner while that key runs and is disabled while any action runs.
 */
export function patchButton(
  context: PatchContext,
  entity: ActionEntity,
  id: string,
  action: string,
  send: () => Promise<unknown>,
): Pick<ActionButtonProps, 'loading' | 'disabled' | 'onClick'> {
  const key = actionKey(entity, id, action);
  return {
    loading: context.pendingAction === key,
    disabled: context.busy,
    onClick: () => void context.run(send, key),
  };
}
