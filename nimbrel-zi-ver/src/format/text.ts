/** Pure text helpers shared by the views. */

function pathPieces(path: string): string[] {
  return path.split(/[/\\]/).filter((piece) => piece !== '');
}

/** A path with at most two pieces unchanged, otherwise its last two pieces joined by "/". */
export function shortPath(path: string): string {
  const pieces = pathPieces(path ?? '');
  return pieces.length <= 2 ? path : pieces.slice(-2).join('/');
}

/** The last piece of a path split at "/" and "\", or "download" when there is none. */
export function lastPathSegment(path: string): string {
  const pieces = pathPieces(path ?? '');
  return pieces.length > 0 ? pieces[pieces.length - 1] : 'download';
}

/** "idea-…" and "task-…" ids with "#" in place of the prefix. */
export function shortTaskId(id: string): string {
  return id.replace(/^idea-/, '#').replace(/^task-/, '#');
}

/** Empty text for null or undefined, else the value's text form. */
export function asText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** Each element's text form for a list; an empty list for anything else. */
export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => String(item)) : [];
}

/** Splits at line breaks and commas, trims each piece and drops empty ones. */
export function parseList(text: string): string[] {
  return text
    .split(/\r?\n|,/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** A new record with exactly those of the keys whose values are not undefined (null values are copied). */
export function pickFields<T extends object, K extends keyof T>(
  record: T,
  keys: readonly K[],
): Partial<Pick<T, K>> {
  const picked: Partial<Pick<T, K>> = {};
  for (const key of keys) {
    if (record[key] !== undefined) picked[key] = record[key];
  }
  return picked;
}

export interface Page<T> {
  items: T[];
  page: number;
  pageCount: number;
}

/** One page of a list, with the page clamped into 1..page count. */
export function paginate<T>(items: readonly T[], page: number, size: number): Page<T> {
  const pageCount = Math.max(1, Math.ceil(items.length / size));
  const clamped = Math.min(Math.max(1, Math.trunc(page) || 1), pageCount);
  const start = (clamped - 1) * size;
  return { items: items.slice(start, start + size), page: clamped, pageCount };
}

/** Bytes as "n B", "n.n KB" or "n.n MB". */
export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

/** Capitalised words of an id split at "-" (underscores stay): ceo-office reads Ceo Office. */
export function humanizeId(id: string): string {
  return (id ?? '')
    .split('-')
    .filter((piece) => piece !== '')
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
    .join(' ');
}
