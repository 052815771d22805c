import fs from 'node:fs';
import type { Adapter } from '../store/index.js';
import type { ProcessOutcome } from './process-runner.js';
import { jsonFromStdout, toResult, type AdapterResult } from './protocol.js';
import { presetDriver } from './preset-drivers.js';

/** A failed attempt: retried while attempts remain. */
export interface AttemptFailure {
  failure: string;
}

export type AttemptResult = AdapterResult | AttemptFailure;

export function isFailure(result: AttemptResult): result is AttemptFailure {
  return 'failure' in result;
}

const STDERR_IN_REASON = 600;

function withStderr(reason: string, outcome: ProcessOutcome): string {
  const tail = outcome.stderrTail.trim();
  if (!tail) return reason;
  return `${reason}; standard error ends: ${tail.slice(-STDERR_IN_REASON)}`;
}

function endFailure(outcome: ProcessOutcome, timeoutSeconds: number): string | null {
  const { end } = outcome;
  switch (end.kind) {
    case 'spawn_failed':
      return `the adapter could not be started: ${end.message}`;
    case 'timed_out':
      return `the adapter timed out after ${timeoutSeconds} s and its process group was killed`;
    case 'stopped':
      return 'the run was stopped';
    case 'signalled':
      return `the adapter was ended by signal ${end.signal}`;
    case 'exited':
      return end.code === 0 ? null : `the adapter exited with status ${end.code}`;
  }
}

function readResultFile(file: string): string | undefined {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return undefined;
  }
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The JSON value an adapter answered with, per its output mode; undefined when there is none. */
function answerOf(adapter: Adapter, outcome: ProcessOutcome, resultFile: string): { value: unknown; where: string } {
  const mode = adapter.protocol?.output_mode ?? 'stdout_json';
  if (mode === 'result_file' || mode === 'stdout_or_result_file') {
    const text = readResultFile(resultFile);
    if (text !== undefined) return { value: parseJson(text), where: 'the result file' };
    if (mode === 'result_file') return { value: undefined, where: 'the result file (it was not written)' };
  }
  return { value: jsonFromStdout(outcome.stdout), where: 'standard output' };
}

/** Turns a finished process into the adapter's result, or says why the attempt failed. */
export function readAttempt(
  adapter: Adapter,
  outcome: ProcessOutcome,
  resultFile: string,
  timeoutSeconds: number,
): AttemptResult {
  const driver = presetDriver(adapter.preset_id);
  const agentError = outcome.end.kind === 'exited' ? driver?.agentError(outcome.stdout) : null;
  if (agentError) return agentError;
  const ended = endFailure(outcome, timeoutSeconds);
  if (ended) return { failure: withStderr(`${ended}${driver?.failureDetail(outcome.stdout) ?? ''}`, outcome) };
  if (driver) {
    const result = driver.read({ stdout: outcome.stdout, resultText: readResultFile(resultFile) });
    return typeof result === 'string' ? { failure: withStderr(result, outcome) } : result;
  }
  const { value, where } = answerOf(adapter, outcome, resultFile);
  if (value === undefined)
    return { failure: withStderr(`the adapter returned no valid JSON result in ${where}`, outcome) };
  const result = toResult(value);
  return typeof result === 'string' ? { failure: withStderr(`invalid result: ${result}`, outcome) } : result;
}
