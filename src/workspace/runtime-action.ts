import { refused } from '../errors.js';
import type { RuntimeConfig } from '../store/index.js';
import { requestConfirmation } from './confirmations.js';
import { event, nowIso, type Workspace } from './context.js';
import { runtimeConfig } from './lookups.js';
import { nullableText, objectBody, oneOf } from './validate.js';

export const RUNTIME_ACTIONS = ['pause', 'resume', 'request_confirmation'] as const;

function setPaused(workspace: Workspace, paused: boolean, reason: string | null): RuntimeConfig {
  return workspace.store.transaction(() => {
    const config = runtimeConfig(workspace);
    if (config.paused === paused) {
      throw refused(paused ? 'The runtime is already paused.' : 'The runtime is not paused.');
    }
    const updated: RuntimeConfig = { ...config, paused, paused_reason: reason, updated_at: nowIso() };
    const summary = paused ? (reason ? `Runtime paused: ${reason}` : 'Runtime paused') : 'Runtime resumed';
    workspace.store.change(
      'runtime',
      updated,
      event(paused ? 'runtime.paused' : 'runtime.resumed', 'runtime', 'runtime', summary),
    );
    return updated;
  });
}

/** POST /api/runtime/action: pause or resume dispatching, or open a confirmation. */
export function runRuntimeAction(workspace: Workspace, rawBody: unknown): unknown {
  const body = objectBody(rawBody);
  const action = oneOf(body.action, 'action', RUNTIME_ACTIONS);
  const payload = objectBody(body.payload, 'payload');
  switch (action) {
    case 'pause': {
      const reason = nullableText(payload.reason, 'payload.reason');
      return setPaused(workspace, true, reason ? reason.replace(/\s+/g, ' ').trim().slice(0, 300) : null);
    }
    case 'resume':
      return setPaused(workspace, false, null);
    case 'request_confirmation':
      return requestConfirmation(workspace, payload);
  }
}
