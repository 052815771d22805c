import type { AdapterResult } from '../protocol.js';

export interface PresetArgsContext {
  /** The attempt's result file, where a program that writes its answer to a file puts it. */
  resultFile: string;
  /** Whether the program runs inside the sandbox. */
  sandboxed: boolean;
}

export interface PresetOutput {
  stdout: string;
  /** The attempt's result file, when the program wrote one. */
  resultText: string | undefined;
}

/** How the engine drives one known agent program in its non-interactive mode. */
export interface PresetDriver {
  /** The program's arguments for one attempt (the prompt goes to standard input). */
  args(context: PresetArgsContext): string[];
  /**
   * An error the agent reported itself, at any exit status: the attempt fails with the agent's own
   * text and its cost counts; it is not retried, since the agent already said why it failed.
   */
  agentError(stdout: string): AdapterResult | null;
  /** What the agent's output adds to the reason of a failed attempt (its last error event). */
  failureDetail(stdout: string): string;
  /** The answer, from the program's own output format; a text says why there is none. */
  read(output: PresetOutput): AdapterResult | string;
  /** One readable line (or a few) for an event of the program's output; null to leave it out. */
  formatLine(line: string): string | null;
}

/** The JSON object on one line of an event stream, or undefined. */
export function eventOf(line: string): Record<string, unknown> | undefined {
  const trimmed = line.trim();
  if (!trimmed.startsWith('{')) return undefined;
  try {
    const value: unknown = JSON.parse(trimmed);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : undefined;
  } catch {
    return undefined;
  }
}

/** The last event of a stream that `matches`, searched from the end. */
export function lastEvent(
  stdout: string,
  matches: (event: Record<string, unknown>) => boolean,
): Record<string, unknown> | undefined {
  let end = stdout.length;
  while (end > 0) {
    const start = stdout.lastIndexOf('\n', end - 1);
    const event = eventOf(stdout.slice(start + 1, end));
    if (event && matches(event)) return event;
    end = start === -1 ? 0 : start;
  }
  return undefined;
}

const LINE_CHARS = 300;

/** Text on one line, cut to a readable length. */
export function oneLine(text: unknown): string {
  const flat = String(text ?? '')
    .replace(/\s+/g, ' ')
    .trim();
  return flat.length > LINE_CHARS ? `${flat.slice(0, LINE_CHARS - 1)}…` : flat;
}

export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
