import { createError, invalid, refused, type ApiError } from '../errors.js';
import { ADAPTER_STATUSES, type Adapter, type AdapterStatus } from '../store/index.js';
import { ADAPTER_PRESETS, presetById, type PresetDefinition } from './adapter-presets.js';
import { knowsPresetContract, presetRunNote } from '../engine/preset-drivers.js';
import { runsSandboxed } from '../engine/sandbox.js';
import { checkRules } from '../engine/run-sandbox.js';
import { writablePaths } from './writable-paths.js';
import { findOnPath, runCheck, type CheckResult } from './command-check.js';
import { nowIso, recordEvent, saveEdit, saveNew, type Workspace } from './context.js';
import { getOr404 } from './lookups.js';
import { has, integer, objectBody, oneOf, refuseUnknown, requiredText, textList } from './validate.js';
import { assertVersion } from './versions.js';

export const INPUT_MODES = ['request_file', 'prompt_stdin', 'stdin_json', 'argv_json'] as const;
export const OUTPUT_MODES = ['stdout_json', 'result_file', 'stdout_or_result_file'] as const;
const PROTOCOL_KIND = 'velmora.adapter.protocol.v1';

export interface StoredCheck {
  ok: boolean;
  message: string;
  checked_at: string;
}

export function storedCheck(workspace: Workspace, key: string): StoredCheck | undefined {
  const raw = workspace.store.getMeta(key);
  return raw ? (JSON.parse(raw) as StoredCheck) : undefined;
}

function rememberCheck(workspace: Workspace, key: string, result: CheckResult): void {
  const record: StoredCheck = { ok: result.ok, message: result.message, checked_at: nowIso() };
  workspace.store.setMeta(key, JSON.stringify(record));
}

function presetState(workspace: Workspace, preset: PresetDefinition, adapters: Adapter[]) {
  const registered = adapters.find(
    (adapter) => adapter.status !== 'archived' && (adapter.preset_id === preset.id || adapter.id === preset.id),
  );
  const base = { id: preset.id, name: preset.name, command: preset.command };
  if (registered) {
    return {
      ...base,
      status: 'registered',
      registered_adapter_id: registered.id,
      message: `Registered as ${registered.id}.`,
    };
  }
  if (!knowsPresetContract(preset.id)) {
    return { ...base, status: 'contract_missing', registered_adapter_id: '', message: contractMissing(preset) };
  }
  const location = findOnPath(preset.command);
  if (!location) {
    return {
      ...base,
      status: 'missing',
      registered_adapter_id: '',
      message: `${preset.command} was not found on PATH.`,
    };
  }
  const last = storedCheck(workspace, `preset_check:${preset.id}`);
  if (last && !last.ok) {
    return { ...base, status: 'check_failed', registered_adapter_id: '', message: last.message };
  }
  return { ...base, status: 'ready', registered_adapter_id: '', message: `Found at ${location}.` };
}

/** The presets as the settings document shows them, with their current state. */
export function adapterPresets(workspace: Workspace, adapters: Adapter[]) {
  return ADAPTER_PRESETS.map((preset) => presetState(workspace, preset, adapters));
}

function commandText(value: unknown, field: string): string {
  const command = requiredText(value, field, { max: 1024 }).trim();
  return command;
}

function argsList(value: unknown, field: string): string[] {
  if (value === undefined || value === null) return [];
  return textList(value, field, { max: 64 });
}

function contractMissing(preset: PresetDefinition): string {
  return `${preset.name} cannot be used yet: the runtime does not know how to drive ${preset.command} without a person at the keyboard.`;
}

/**
 * A passing check of a preset also says what its agent may do in a run, which depends on whether
 * adapters run in the sandbox.
 */
function withRunNote(result: CheckResult, presetId: string | null | undefined, sandboxed: boolean): CheckResult {
  const note = result.ok ? presetRunNote(presetId, sandboxed) : '';
  return note ? { ...result, message: `${result.message} ${note}`.trim() } : result;
}

function requirePreset(value: unknown): PresetDefinition {
  const presetId = requiredText(value, 'preset_id', { max: 100 });
  const preset = presetById(presetId);
  if (!preset) throw invalid(`Unknown adapter preset "${presetId}".`);
  return preset;
}

/** POST /api/settings/adapters/check: a preset's health check, or a command with its arguments. */
export async function checkAdapterCommand(
  workspace: Workspace,
  rawBody: unknown,
  sandboxed = runsSandboxed(),
): Promise<CheckResult> {
  const body = objectBody(rawBody);
  refuseUnknown(body, ['preset_id', 'command', 'args'], 'send preset_id, or command and args.');
  if (has(body, 'preset_id')) {
    const preset = requirePreset(body.preset_id);
    const result = await runCheck(
      preset.healthcheck.command,
      preset.healthcheck.args,
      rulesOf({ preset_id: preset.id }),
    );
    rememberCheck(workspace, `preset_check:${preset.id}`, result);
    return withRunNote(result, preset.id, sandboxed);
  }
  const command = commandText(body.command, 'command');
  return runCheck(command, argsList(body.args, 'args'));
}

function healthcheckOf(adapter: Adapter): { command: string; args: string[] } {
  return adapter.healthcheck ?? { command: adapter.command, args: ['--version'] };
}

export async function checkExistingAdapter(
  workspace: Workspace,
  id: string,
  sandboxed = runsSandboxed(),
): Promise<CheckResult> {
  const adapter = getOr404(workspace.store.get<Adapter>('adapters', id), 'adapter', id);
  const check = healthcheckOf(adapter);
  const result = await runCheck(check.command, check.args, rulesOf(adapter));
  workspace.store.transaction(() => {
    const before = storedCheck(workspace, `adapter_check:${id}`);
    rememberCheck(workspace, `adapter_check:${id}`, result);
    if (before?.ok !== result.ok) {
      recordEvent(workspace, 'adapter.health_changed', 'adapter', id, `Updated adapter ${id}`);
    }
  });
  return withRunNote(result, adapter.preset_id, sandboxed);
}

/**
 * Adds a preset as an active adapter once its health check passes. An adapter of the same id
 * that was archived is brought back with the preset's definition: an archived adapter has no
 * row in the adapters table, so the preset card is the only way back to it.
 */
export async function registerPreset(
  workspace: Workspace,
  rawBody: unknown,
  sandboxed = runsSandboxed(),
): Promise<CheckResult> {
  const body = objectBody(rawBody);
  refuseUnknown(body, ['preset_id'], 'send preset_id.');
  const preset = requirePreset(body.preset_id);
  const alreadyRegistered = (): ApiError =>
    createError('ERR_CONFLICT', `${preset.name} is already registered as adapter ${preset.id}.`);
  const existing = workspace.store.get<Adapter>('adapters', preset.id);
  if (existing && existing.status !== 'archived') throw alreadyRegistered();
  if (!knowsPresetContract(preset.id)) throw createError('ERR_UNAVAILABLE', contractMissing(preset));
  if (!findOnPath(preset.command)) {
    throw createError('ERR_UNAVAILABLE', `${preset.name} is not installed: ${preset.command} was not found on PATH.`);
  }
  const result = await runCheck(preset.healthcheck.command, preset.healthcheck.args, rulesOf({ preset_id: preset.id }));
  rememberCheck(workspace, `preset_check:${preset.id}`, result);
  if (!result.ok) {
    throw createError('ERR_UNAVAILABLE', `${preset.name} failed its health check: ${result.message}`);
  }
  const now = nowIso();
  workspace.store.transaction(() => {
    const current = workspace.store.get<Adapter>('adapters', preset.id);
    if (current && current.status !== 'archived') throw alreadyRegistered();
    const adapter: Adapter = {
      id: preset.id,
      command: preset.command,
      args: preset.args,
      status: 'active',
      capabilities: preset.capabilities,
      healthcheck: preset.healthcheck,
      timeout_seconds: preset.timeout_seconds,
      protocol: preset.protocol,
      preset_id: preset.id,
      created_at: current?.created_at ?? now,
      updated_at: now,
    };
    if (current) saveEdit(workspace, 'adapters', current, adapter);
    else saveNew(workspace, 'adapters', adapter);
    rememberCheck(workspace, `adapter_check:${preset.id}`, result);
  });
  return withRunNote(result, preset.id, sandboxed);
}

const ADAPTER_FIELDS = [
  'id',
  'command',
  'args',
  'healthcheck',
  'capabilities',
  'timeout_seconds',
  'protocol',
  'writable_paths',
] as const;

/** A check runs under the rules its adapter's runs do (a preset's state folders, an adapter's writable paths). */
const rulesOf = (adapter: Pick<Adapter, 'preset_id' | 'writable_paths'>) => checkRules(adapter, process.env.HOME);

export function createAdapter(workspace: Workspace, rawBody: unknown, expected?: number): Adapter {
  const body = objectBody(rawBody);
  refuseUnknown(
    body,
    ADAPTER_FIELDS,
    `an adapter definition takes ${ADAPTER_FIELDS.join(', ')}; it is always stored disabled.`,
  );
  const id = requiredText(body.id, 'id', { max: 64 }).trim();
  if (!/^[a-z0-9][a-z0-9_-]{0,63}$/.test(id)) {
    throw invalid('id must start with a lower-case letter or digit and hold only a-z, 0-9, "_" and "-".');
  }
  const command = commandText(body.command, 'command');
  const args = argsList(body.args, 'args');
  let healthcheck: Adapter['healthcheck'] = null;
  if (body.healthcheck !== null && body.healthcheck !== undefined) {
    const check = objectBody(body.healthcheck, 'healthcheck');
    healthcheck = {
      command: commandText(check.command, 'healthcheck.command'),
      args: argsList(check.args, 'healthcheck.args'),
    };
  }
  const capabilities = has(body, 'capabilities') ? textList(body.capabilities, 'capabilities', { max: 32 }) : [];
  const writable = has(body, 'writable_paths') ? writablePaths(body.writable_paths, workspace.hq) : [];
  const timeout = has(body, 'timeout_seconds')
    ? integer(body.timeout_seconds, 'timeout_seconds', 1, 7 * 24 * 3600)
    : 3600;
  const protocolBody = objectBody(body.protocol ?? {}, 'protocol');
  if (has(protocolBody, 'kind') && protocolBody.kind !== PROTOCOL_KIND) {
    throw invalid(`protocol.kind must be "${PROTOCOL_KIND}".`);
  }
  if (has(protocolBody, 'executor') && protocolBody.executor !== 'command') {
    throw invalid('protocol.executor must be "command".');
  }
  const protocol = {
    kind: PROTOCOL_KIND,
    executor: 'command',
    input_mode: has(protocolBody, 'input_mode')
      ? oneOf(protocolBody.input_mode, 'protocol.input_mode', INPUT_MODES)
      : 'request_file',
    output_mode: has(protocolBody, 'output_mode')
      ? oneOf(protocolBody.output_mode, 'protocol.output_mode', OUTPUT_MODES)
      : 'stdout_json',
    stdout_stream: 'log',
    stderr_stream: 'log',
  };
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'adapters', expected);
    if (workspace.store.get('adapters', id))
      throw createError('ERR_CONFLICT', `An adapter with id ${id} already exists; choose another id.`);
    const now = nowIso();
    const adapter: Adapter = {
      id,
      command,
      args,
      // New adapters wait for a passing health check before they can run work.
      status: 'disabled',
      capabilities,
      healthcheck,
      timeout_seconds: timeout,
      protocol,
      preset_id: null,
      writable_paths: writable,
      created_at: now,
      updated_at: now,
    };
    return saveNew(workspace, 'adapters', adapter);
  });
}

export async function patchAdapter(
  workspace: Workspace,
  id: string,
  rawBody: unknown,
  expected?: number,
): Promise<Adapter> {
  const body = objectBody(rawBody);
  refuseUnknown(body, ['status'], 'an adapter edit changes only its status (active, disabled or archived).');
  const status: AdapterStatus = oneOf(body.status, 'status', ADAPTER_STATUSES);
  assertVersion(workspace.store, 'adapters', expected);
  const adapter = getOr404(workspace.store.get<Adapter>('adapters', id), 'adapter', id);
  if (status === 'active' && adapter.status !== 'active') {
    // Enabling requires the adapter's health check to pass now.
    const check = healthcheckOf(adapter);
    const result = await runCheck(check.command, check.args, rulesOf(adapter));
    rememberCheck(workspace, `adapter_check:${id}`, result);
    if (!result.ok) {
      throw refused(
        `Adapter ${id} cannot be enabled: its health check failed (${result.message}) Fix the command and check again.`,
      );
    }
  }
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'adapters', expected);
    const current = getOr404(workspace.store.get<Adapter>('adapters', id), 'adapter', id);
    return saveEdit(workspace, 'adapters', current, { ...current, status, updated_at: nowIso() });
  });
}
