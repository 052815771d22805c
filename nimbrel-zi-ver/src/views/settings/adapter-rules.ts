import type { MessageKey } from 'src/i18n';
import type { AdapterPreset, CheckResult } from '../../model/types';

/** Splits at runs of white space; quotes mean nothing, so an argument never holds a blank. */
export function splitArgs(text: string): string[] {
  return text
    .trim()
    .split(/\s+/)
    .filter((piece) => piece !== '');
}

/** Splits at commas, trims each piece and drops empty ones. */
export function splitCommaList(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** Any object with both an `ok` and a `command` member is shown as a check result. */
export function isCheckResult(value: unknown): value is CheckResult {
  return typeof value === 'object' && value !== null && 'ok' in value && 'command' in value;
}

export const INPUT_MODES = ['request_file', 'prompt_stdin', 'stdin_json', 'argv_json'] as const;
export const OUTPUT_MODES = ['stdout_json', 'result_file', 'stdout_or_result_file'] as const;

/** The custom adapter form's values, all as typed. */
export interface CustomAdapterValues {
  id: string;
  command: string;
  args: string;
  healthcheck_command: string;
  healthcheck_args: string;
  capabilities: string;
  input_mode: string;
  output_mode: string;
  timeout_seconds: string;
}

export const customAdapterDefaults: Readonly<CustomAdapterValues> = {
  id: '',
  command: '',
  args: '',
  healthcheck_command: '',
  healthcheck_args: '--version',
  capabilities: 'write_report',
  input_mode: 'request_file',
  output_mode: 'stdout_json',
  timeout_seconds: '3600',
};

/** The health-check command when one is typed, else the command itself; "--version" when no args are. */
export function customCheckBody(values: CustomAdapterValues): { command: string; args: string[] } {
  const healthcheck = values.healthcheck_command.trim();
  const args = values.healthcheck_args === '' ? '--version' : values.healthcheck_args;
  return { command: healthcheck || values.command.trim(), args: splitArgs(args) };
}

/** The definition a custom adapter is created with; the service stores it disabled. */
export function customAdapterDefinition(values: CustomAdapterValues): Record<string, unknown> {
  const healthcheck = values.healthcheck_command.trim();
  return {
    id: values.id.trim(),
    command: values.command.trim(),
    args: splitArgs(values.args),
    healthcheck: healthcheck ? { command: healthcheck, args: splitArgs(values.healthcheck_args) } : null,
    capabilities: splitCommaList(values.capabilities),
    timeout_seconds: Number(values.timeout_seconds),
    protocol: {
      kind: 'velmora.adapter.protocol.v1',
      executor: 'command',
      input_mode: values.input_mode,
      output_mode: values.output_mode,
      stdout_stream: 'log',
      stderr_stream: 'log',
    },
  };
}

export interface PresetState {
  badge: MessageKey | null;
  tone: 'ok' | 'warn' | 'soft';
  canCheck: boolean;
  canAdd: boolean;
}

const PRESET_STATES: Readonly<Record<string, PresetState>> = {
  registered: { badge: 'settings.registered', tone: 'ok', canCheck: false, canAdd: false },
  ready: { badge: 'settings.ready', tone: 'ok', canCheck: true, canAdd: true },
  missing: { badge: 'settings.missing', tone: 'warn', canCheck: true, canAdd: false },
  contract_missing: { badge: 'settings.contractMissing', tone: 'soft', canCheck: false, canAdd: false },
  check_failed: { badge: 'settings.checkFailed', tone: 'warn', canCheck: true, canAdd: false },
};

const UNKNOWN_PRESET: PresetState = { badge: null, tone: 'soft', canCheck: false, canAdd: false };

/** Badge and buttons of a preset card; a ready preset already registered offers Check only. */
export function presetState(preset: Pick<AdapterPreset, 'status' | 'registered_adapter_id'>): PresetState {
  const state = Object.hasOwn(PRESET_STATES, preset.status) ? PRESET_STATES[preset.status] : UNKNOWN_PRESET;
  return { ...state, canAdd: state.canAdd && !preset.registered_adapter_id };
}
