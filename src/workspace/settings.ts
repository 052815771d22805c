import { invalid, versionConflict } from '../errors.js';
import type { Adapter, Employee, RuntimeConfig } from '../store/index.js';
import { spentToday } from '../engine/budget.js';
import { adapterPresets, storedCheck } from './adapters.js';
import { event, nowIso, type Workspace } from './context.js';
import { runtimeConfig } from './lookups.js';
import { has, integer, number, objectBody, refuseUnknown, type Body } from './validate.js';

export function settingsDocument(workspace: Workspace): Record<string, unknown> {
  const { store } = workspace;
  return store.read(() => {
    const adapters = store.list<Adapter>('adapters');
    const usage: Record<string, { active_employees: number }> = {};
    for (const adapter of adapters) usage[adapter.id] = { active_employees: 0 };
    for (const employee of store.list<Employee>('employees')) {
      if (employee.status !== 'active' || !employee.adapter_id) continue;
      usage[employee.adapter_id] ??= { active_employees: 0 };
      usage[employee.adapter_id].active_employees += 1;
    }
    const config = runtimeConfig(workspace);
    return {
      // Today's spending, from local midnight: the stored sum may be an earlier day's.
      runtime_config: { ...config, spent_budget_usd: spentToday(config, Date.now()) },
      runtime_version: store.version('runtime'),
      adapters: adapters.map((adapter) => ({
        ...adapter,
        last_check: storedCheck(workspace, `adapter_check:${adapter.id}`) ?? null,
      })),
      adapter_usage: usage,
      adapter_presets: adapterPresets(workspace, adapters),
      adapter_version: store.version('adapters'),
    };
  });
}

/** The whole-number runtime settings and the range each may take. */
const RUNTIME_INTEGER_BOUNDS = {
  max_parallel_tasks: [1, 64],
  default_task_timeout_seconds: [10, 7 * 24 * 3600],
  default_max_attempts: [1, 20],
  schedule_interval_seconds: [5, 24 * 3600],
  heartbeat_interval_seconds: [1, 3600],
  stale_heartbeat_seconds: [2, 24 * 3600],
} as const;
type RuntimeIntegerField = keyof typeof RUNTIME_INTEGER_BOUNDS;
const RUNTIME_INTEGER_FIELDS = Object.keys(RUNTIME_INTEGER_BOUNDS) as RuntimeIntegerField[];
const RUNTIME_FIELDS = [...RUNTIME_INTEGER_FIELDS, 'daily_budget_usd'];

function validateRuntime(patch: Body, current: RuntimeConfig): Partial<RuntimeConfig> {
  const changes: Partial<RuntimeConfig> = {};
  for (const field of RUNTIME_INTEGER_FIELDS) {
    const [min, max] = RUNTIME_INTEGER_BOUNDS[field];
    if (has(patch, field)) changes[field] = integer(patch[field], field, min, max);
  }
  if (has(patch, 'daily_budget_usd')) {
    changes.daily_budget_usd =
      patch.daily_budget_usd === null ? null : number(patch.daily_budget_usd, 'daily_budget_usd', 0, 1_000_000);
  }
  const heartbeat = changes.heartbeat_interval_seconds ?? current.heartbeat_interval_seconds;
  const stale = changes.stale_heartbeat_seconds ?? current.stale_heartbeat_seconds;
  if (stale <= heartbeat) {
    throw invalid(`stale_heartbeat_seconds (${stale}) must be greater than heartbeat_interval_seconds (${heartbeat}).`);
  }
  return changes;
}

export function patchRuntimeSettings(workspace: Workspace, rawBody: unknown): RuntimeConfig {
  const body = objectBody(rawBody);
  refuseUnknown(body, ['expected_version', 'patch'], 'send expected_version and patch.');
  if (!has(body, 'expected_version')) {
    throw invalid('expected_version is required: send the runtime_version of the settings you edited.');
  }
  const expected = integer(body.expected_version, 'expected_version', 0, Number.MAX_SAFE_INTEGER);
  const patch = objectBody(body.patch, 'patch');
  refuseUnknown(patch, RUNTIME_FIELDS, `the runtime settings that can be changed are ${RUNTIME_FIELDS.join(', ')}.`);
  return workspace.store.transaction(() => {
    const current = workspace.store.version('runtime');
    if (expected !== current) throw versionConflict('runtime settings', expected, current);
    const config = runtimeConfig(workspace);
    const updated: RuntimeConfig = { ...config, ...validateRuntime(patch, config), updated_at: nowIso() };
    workspace.store.change(
      'runtime',
      updated,
      event('runtime.updated', 'runtime', 'settings', 'Updated runtime settings'),
    );
    return updated;
  });
}
