import { invalid } from '../errors.js';

/** Small readers for request bodies: each returns the typed value or throws a 400 naming the field. */

export type Body = Record<string, unknown>;

export function objectBody(body: unknown, what = 'The request body'): Body {
  if (body === undefined || body === null || body === '') return {};
  if (typeof body !== 'object' || Array.isArray(body)) {
    throw invalid(`${what} must be a JSON object.`);
  }
  return body as Body;
}

export function has(body: Body, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(body, key) && body[key] !== undefined;
}

export function refuseUnknown(body: Body, allowed: readonly string[], hint: string): void {
  const unknown = Object.keys(body).filter((key) => !allowed.includes(key));
  if (unknown.length > 0) {
    throw invalid(`Unknown or read-only field${unknown.length > 1 ? 's' : ''} ${unknown.join(', ')}: ${hint}`);
  }
}

export function text(value: unknown, field: string, options: { max?: number } = {}): string {
  if (typeof value !== 'string') throw invalid(`${field} must be text.`);
  if (value.includes('\u0000')) throw invalid(`${field} must not contain NUL characters.`);
  const max = options.max ?? 100_000;
  if (value.length > max) throw invalid(`${field} is too long (at most ${max} characters).`);
  return value;
}

export function requiredText(value: unknown, field: string, options: { max?: number } = {}): string {
  const result = text(value ?? '', field, options);
  if (result.trim() === '') throw invalid(`${field} must not be empty.`);
  return result;
}

export function nullableText(value: unknown, field: string): string | null {
  if (value === null || value === undefined) return null;
  const result = text(value, field);
  return result.trim() === '' ? null : result;
}

export function textList(value: unknown, field: string, options: { max?: number } = {}): string[] {
  if (!Array.isArray(value)) throw invalid(`${field} must be a list of texts.`);
  const max = options.max ?? 200;
  if (value.length > max) throw invalid(`${field} holds too many items (at most ${max}).`);
  return value.map((item, index) => text(item, `${field}[${index}]`, { max: 10_000 }));
}

export function integer(value: unknown, field: string, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) {
    throw invalid(`${field} must be a whole number from ${min} to ${max}.`);
  }
  return value;
}

export function number(value: unknown, field: string, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) {
    throw invalid(`${field} must be a number from ${min} to ${max}.`);
  }
  return value;
}

export function boolean(value: unknown, field: string): boolean {
  if (typeof value !== 'boolean') throw invalid(`${field} must be true or false.`);
  return value;
}

export function oneOf<T extends string>(value: unknown, field: string, allowed: readonly T[]): T {
  if (typeof value !== 'string' || !(allowed as readonly string[]).includes(value)) {
    throw invalid(`${field} must be one of ${allowed.join(', ')}.`);
  }
  return value as T;
}

/** An ISO 8601 time (or anything Date parses unambiguously), normalised to ISO text. */
export function timestamp(value: unknown, field: string): string {
  if (typeof value !== 'string' || value.trim() === '') throw invalid(`${field} must be a date and time.`);
  const time = Date.parse(value);
  if (Number.isNaN(time)) throw invalid(`${field} is not a valid date and time: ${value.slice(0, 60)}`);
  return new Date(time).toISOString();
}

export function hasControlCharacters(value: string): boolean {
  for (let i = 0; i < value.length; i += 1) {
    const code = value.charCodeAt(i);
    if (code < 0x20 || code === 0x7f) return true;
  }
  return false;
}

/** A path segment id as sent in a URL: non-empty, printable, bounded. */
export function idParam(value: unknown, what: string): string {
  if (typeof value !== 'string' || value === '' || value.length > 200 || hasControlCharacters(value)) {
    throw invalid(`Invalid ${what} id.`);
  }
  return value;
}
