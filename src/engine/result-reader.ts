import fs from 'node:fs/promises';
import path from 'node:path';
import type { Adapter } from '../store/index.js';
import { parseAnswer } from './bounded-json.js';
import { STDOUT_TAIL_BYTES, type ProcessOutcome } from './process-runner.js';
import { toResult, type AdapterResult } from './protocol.js';
import { presetDriver, type PresetDriver } from './preset-drivers.js';
import { FILE_FLAGS, notAPlainFile, openBeneath } from './no-follow.js';

/** A failed attempt: retried while attempts remain. */
export interface AttemptFailure {
  failure: string;
}

export type AttemptResult = AdapterResult | AttemptFailure;

export function isFailure(result: AttemptResult): result is AttemptFailure {
  return 'failure' in result;
}

/** The largest result file read; an answer beyond it is refused, never half read. */
export const MAX_RESULT_FILE_BYTES = 16 * 1024 * 1024;
const STDERR_IN_REASON = 600;
const MIB = 1024 * 1024;

/** What an adapter answered: a value, a refusal that says why, or nothing. */
type Answer = { value: unknown } | { refused: string } | undefined;

function withStderr(reason: string, outcome: ProcessOutcome): string {
  const tail = outcome.stderrTail.trim();
  if (!tail) return reason;
  return `${reason}; standard error ends: ${tail.slice(-STDERR_IN_REASON)}`;
}

function spawnFailure(adapter: Adapter, message: string, code: string | undefined): string {
  const reason = `the adapter could not be started: ${message}`;
  if (code !== 'E2BIG' || adapter.protocol?.input_mode !== 'argv_json') return reason;
  return `${reason}. The argv_json input mode passes the whole request as one argument; use request_file instead`;
}

function endFailure(adapter: Adapter, outcome: ProcessOutcome, timeoutSeconds: number): string | null {
  const { end } = outcome;
  switch (end.kind) {
    case 'spawn_failed':
      return spawnFailure(adapter, end.message, end.code);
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

const tooLarge = (bytes: string) =>
  `the result file is ${bytes}, over the limit of ${MAX_RESULT_FILE_BYTES / MIB} MiB; keep the answer smaller`;

/**
 * The result file's text, read without following a link (neither the file nor its folder, which
 * the adapter may write) and without waiting on a FIFO: only a regular file of its own, of
 * bounded size, is read, so an adapter can neither hold the service nor fill its memory.
 */
async function readResultFile(file: string): Promise<{ text: string } | { refused: string } | undefined> {
  const folder = path.dirname(file);
  let parent: string;
  try {
    parent = await fs.realpath(path.dirname(folder));
  } catch {
    return undefined;
  }
  const opened = await openBeneath(parent, [path.basename(folder), path.basename(file)], FILE_FLAGS, (index) =>
    index === 0 ? "the result file's folder" : 'the result file',
  );
  if ('missing' in opened) return undefined;
  if ('refused' in opened) return { refused: `${opened.refused}, not a regular file` };
  const handle = opened.handle;
  try {
    const stat = await handle.stat();
    const wrong = notAPlainFile(stat);
    if (wrong) return { refused: `the result file ${wrong}, not a regular file` };
    if (stat.size > MAX_RESULT_FILE_BYTES) return { refused: tooLarge(`${stat.size} bytes`) };
    // One byte over the limit tells a file that grew since its size was read.
    const buffer = Buffer.alloc(Math.min(stat.size, MAX_RESULT_FILE_BYTES) + 1);
    const { bytesRead } = await handle.read(buffer, 0, buffer.length, 0);
    if (bytesRead > MAX_RESULT_FILE_BYTES) return { refused: tooLarge('larger') };
    return { text: buffer.subarray(0, bytesRead).toString('utf8') };
  } finally {
    await handle.close();
  }
}

/**
 * The JSON value in standard output: the whole output when it is one JSON value, else its last
 * non-empty line (earlier lines being log text). Only the output's tail is kept, so an output
 * longer than the tail is read by its last line alone, and that line must lie whole in the tail.
 */
export function answerFromStdout(outcome: ProcessOutcome): Answer {
  const text = outcome.stdout;
  const cut = outcome.stdoutBytes > STDOUT_TAIL_BYTES;
  if (!cut) {
    const whole = text.trim();
    if (whole === '') return undefined;
    const parsed = parseAnswer(whole);
    if (parsed) return parsed;
  }
  const last = lastNonEmptyLine(text);
  // Without a cut, a first line that is the last was the whole output; with one, it is partial.
  if (!last || last.first) {
    if (!cut) return undefined;
    return {
      refused: `the last line of standard output is longer than ${STDOUT_TAIL_BYTES / MIB} MiB; write an answer that large to the result file`,
    };
  }
  return parseAnswer(last.line);
}

/** The last line holding more than blanks, found from the end without splitting the whole text. */
function lastNonEmptyLine(text: string): { line: string; first: boolean } | undefined {
  let end = text.length;
  while (end > 0) {
    const start = text.lastIndexOf('\n', end - 1) + 1;
    const line = text.slice(start, end).replace(/\r$/, '');
    if (line.trim() !== '') return { line, first: start === 0 };
    end = start - 1;
  }
  return undefined;
}

/** The JSON value an adapter answered with, per its output mode, and where it was looked for. */
async function answerOf(adapter: Adapter, outcome: ProcessOutcome, resultFile: string): Promise<[Answer, string]> {
  const mode = adapter.protocol?.output_mode ?? 'stdout_json';
  if (mode === 'result_file' || mode === 'stdout_or_result_file') {
    const file = await readResultFile(resultFile);
    if (file && 'refused' in file) return [file, 'the result file'];
    if (file) return [parseAnswer(file.text), 'the result file'];
    if (mode === 'result_file') return [undefined, 'the result file (it was not written)'];
  }
  return [answerFromStdout(outcome), 'standard output'];
}

/** Standard output whose answer is refused (too deep to walk) fails the attempt before a preset reads it. */
function refusedStdout(outcome: ProcessOutcome): AttemptFailure | undefined {
  const answer = answerFromStdout(outcome);
  return answer && 'refused' in answer ? { failure: withStderr(answer.refused, outcome) } : undefined;
}

/** A preset reads the program's own output format, and the attempt's result file when it wrote one. */
async function fromPreset(driver: PresetDriver, outcome: ProcessOutcome, resultFile: string): Promise<AttemptResult> {
  const file = await readResultFile(resultFile);
  if (file && 'refused' in file) return { failure: withStderr(file.refused, outcome) };
  const result = driver.read({ stdout: outcome.stdout, resultText: file?.text });
  return typeof result === 'string' ? { failure: withStderr(result, outcome) } : result;
}

/** Turns a finished process into the adapter's result, or says why the attempt failed. */
export async function readAttempt(
  adapter: Adapter,
  outcome: ProcessOutcome,
  resultFile: string,
  timeoutSeconds: number,
): Promise<AttemptResult> {
  const driver = presetDriver(adapter.preset_id);
  if (driver) {
    // An error the agent reported itself counts at any exit status.
    const refused = outcome.end.kind === 'exited' ? refusedStdout(outcome) : undefined;
    if (refused) return refused;
    const agentError = outcome.end.kind === 'exited' ? driver.agentError(outcome.stdout) : null;
    if (agentError) return agentError;
  }
  const ended = endFailure(adapter, outcome, timeoutSeconds);
  if (ended) return { failure: withStderr(`${ended}${driver?.failureDetail(outcome.stdout) ?? ''}`, outcome) };
  if (driver) return fromPreset(driver, outcome, resultFile);
  const [answer, where] = await answerOf(adapter, outcome, resultFile);
  if (answer === undefined) {
    return { failure: withStderr(`the adapter returned no valid JSON result in ${where}`, outcome) };
  }
  if ('refused' in answer) return { failure: withStderr(answer.refused, outcome) };
  const result = toResult(answer.value);
  return typeof result === 'string' ? { failure: withStderr(`invalid result: ${result}`, outcome) } : result;
}
