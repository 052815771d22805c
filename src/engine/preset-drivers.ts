import { jsonFromStdout, toResult, type AdapterResult } from './protocol.js';

/** Reads a preset program's own output format into a result, or says why it cannot. */
export type PresetDriver = (stdout: string) => AdapterResult | string;

function firstLine(text: string): string {
  const line = text.split('\n').find((entry) => entry.trim() !== '') ?? '';
  return line.length > 200 ? `${line.slice(0, 199)}…` : line.trim();
}

/** The answer as the report, or as a spec when it is a JSON object with one. */
function fromAnswer(answer: string, extra: Record<string, unknown>): AdapterResult | string {
  const embedded = jsonFromStdout(answer.replace(/^```(?:json)?\s*|\s*```\s*$/g, ''));
  const spec =
    typeof embedded === 'object' && embedded !== null && !Array.isArray(embedded) && 'spec' in embedded
      ? (embedded as Record<string, unknown>).spec
      : undefined;
  return toResult({ summary: firstLine(answer), output: answer, ...(spec ? { spec } : {}), ...extra });
}

/**
 * `claude -p --output-format json` prints one object: `result` (the final answer), `is_error`
 * and `total_cost_usd`.
 */
const claudeCode: PresetDriver = (stdout) => {
  const value = jsonFromStdout(stdout) as Record<string, unknown> | undefined;
  if (typeof value !== 'object' || value === null) return 'claude printed no JSON result';
  const answer = typeof value.result === 'string' ? value.result : '';
  const cost = Number(value.total_cost_usd ?? value.cost_usd ?? 0);
  if (value.is_error === true) {
    return toResult({
      status: 'failed',
      failure_reason: `claude reported an error (${String(value.subtype ?? 'error')}): ${answer}`.trim(),
      cost_usd: cost,
    });
  }
  if (answer.trim() === '') return 'claude returned an empty answer';
  return fromAnswer(answer, { cost_usd: cost });
};

/** `codex exec` prints only the final agent message on standard output (progress goes to stderr). */
const codex: PresetDriver = (stdout) => {
  const answer = stdout.trim();
  if (answer === '') return 'codex returned an empty answer';
  return fromAnswer(answer, {});
};

const DRIVERS: Record<string, PresetDriver> = { 'claude-code': claudeCode, codex };

export function presetDriver(presetId: string | null | undefined): PresetDriver | undefined {
  return presetId ? DRIVERS[presetId] : undefined;
}

/** Presets whose non-interactive contract the engine knows; any other preset cannot be used. */
export function knowsPresetContract(presetId: string): boolean {
  return presetId in DRIVERS;
}
