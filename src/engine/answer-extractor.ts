/**
 * Reads the answer object out of an agent's text, for runs and CEO specs alike: the last fenced
 * `json` block that is a result, else the last top-level JSON object that is one; only when the
 * text holds none does its first line become the summary and the whole text the output.
 */
import { nestsDeeperThan } from './bounded-json.js';
import { toResult, type AdapterResult } from './protocol.js';

/** Members of the result schema; an object with none of them is some other JSON the agent printed. */
const RESULT_KEYS = [
  'status',
  'summary',
  'output',
  'evidence',
  'risks',
  'next_steps',
  'files',
  'blocked_reason',
  'failure_reason',
  'cost_usd',
  'spec',
];

/** The answer sits at the end; earlier text is only searched this far back. */
const SCAN_CHARS = 1024 * 1024;
/** Unbalanced braces in prose restart the scan; bounded so that no text makes it quadratic. */
const MAX_RESTARTS = 32;
const SUMMARY_CHARS = 200;

const FENCED_JSON = /^[ \t]*```[ \t]*json[ \t]*\r?\n([\s\S]*?)^[ \t]*```/gim;

function parseObject(text: string): Record<string, unknown> | undefined {
  try {
    const value: unknown = JSON.parse(text);
    // Too deep to walk safely: not an answer the runtime reads.
    return typeof value === 'object' && value !== null && !Array.isArray(value) && !nestsDeeperThan(value)
      ? (value as Record<string, unknown>)
      : undefined;
  } catch {
    return undefined;
  }
}

function fencedBlocks(text: string): string[] {
  return [...text.matchAll(FENCED_JSON)].map((match) => match[1]);
}

/** Where the object opened at `start` closes, following JSON strings; -1 when it never does. */
function closingBrace(text: string, start: number): number {
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i += 1) {
    const char = text[i];
    if (inString) {
      if (char === '\\') i += 1;
      else if (char === '"') inString = false;
    } else if (char === '"') inString = true;
    else if (char === '{') depth += 1;
    else if (char === '}') {
      depth -= 1;
      if (depth === 0) return i;
    }
  }
  return -1;
}

/** The spans of balanced `{…}` that no other span encloses, in order. */
function topLevelObjects(text: string): string[] {
  const spans: string[] = [];
  let restarts = 0;
  for (let i = text.indexOf('{'); i !== -1;) {
    const end = closingBrace(text, i);
    if (end === -1) {
      if ((restarts += 1) > MAX_RESTARTS) break;
      i = text.indexOf('{', i + 1);
      continue;
    }
    spans.push(text.slice(i, end + 1));
    i = text.indexOf('{', end + 1);
  }
  return spans;
}

function asResult(text: string): AdapterResult | undefined {
  const value = parseObject(text);
  if (!value || !RESULT_KEYS.some((key) => key in value)) return undefined;
  const result = toResult(value);
  return typeof result === 'string' ? undefined : result;
}

function firstLine(text: string): string {
  const line = (text.split('\n').find((entry) => entry.trim() !== '') ?? '').trim();
  return line.length > SUMMARY_CHARS ? `${line.slice(0, SUMMARY_CHARS - 1)}…` : line;
}

export function extractAnswer(text: string): AdapterResult {
  const tail = text.length > SCAN_CHARS ? text.slice(-SCAN_CHARS) : text;
  const candidates = [...fencedBlocks(tail).reverse(), ...topLevelObjects(tail).reverse()];
  for (const candidate of candidates) {
    const result = asResult(candidate);
    if (result) return result;
  }
  return toResult({ summary: firstLine(text), output: text }) as AdapterResult;
}
