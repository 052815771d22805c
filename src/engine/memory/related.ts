/**
 * Which memory a run is given: entries about the same product or the same employee (or the
 * task's own earlier runs), newest first, as many as fit a size limit. One pass over the
 * entries keeps only the best few, so the choice grows linearly with the memory.
 */
import type { MemoryEntry } from '../../workspace/documents/index.js';

export interface RelatedMemoryQuery {
  product_id: string | null;
  employee_id: string;
  /** The task about to run: what its own earlier runs left (a failure lesson) counts too. */
  task_id?: string;
  max_entries?: number;
  /** Upper bound on the excerpts' total length. */
  max_chars?: number;
}

export const DEFAULT_MAX_ENTRIES = 8;
export const DEFAULT_MAX_CHARS = 4000;

function isRelated(entry: MemoryEntry, query: RelatedMemoryQuery): boolean {
  if (query.task_id && entry.task_id === query.task_id) return true;
  const entity = entry.entity_id;
  return !!entity && (entity === query.employee_id || (query.product_id !== null && entity === query.product_id));
}

/** Plain code-unit order: ISO times sort as text, and it is far cheaper than a locale's collation. */
const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/** Newest first, then by path, so equal times still give one order. */
export const newerFirst = (a: MemoryEntry, b: MemoryEntry): number =>
  compareText(b.updated_at, a.updated_at) || compareText(a.path, b.path);

/** Which kind of a run's entries speaks for it when only one may: the most specific first. */
const KIND_PREFERENCE = ['failure-lessons', 'product-context', 'employee-context', 'decisions-summary', 'ceo-brief'];

function preference(entry: MemoryEntry): number {
  const rank = KIND_PREFERENCE.indexOf(entry.kind ?? '');
  return rank < 0 ? KIND_PREFERENCE.length : rank;
}

/**
 * One entry per source (the run it came from, else its own file), its most specific kind; an
 * entry whose text another source already gave is left out too.
 */
function onePerSource(entries: readonly MemoryEntry[], query: RelatedMemoryQuery): MemoryEntry[] {
  const bySource = new Map<string, MemoryEntry>();
  for (const entry of entries) {
    if (!isRelated(entry, query)) continue;
    const source = entry.task_id || entry.path;
    const kept = bySource.get(source);
    // A run's entries are rewritten together: the kind decides, the time only between equals.
    const better =
      !kept ||
      preference(entry) < preference(kept) ||
      (preference(entry) === preference(kept) && compareText(entry.updated_at, kept.updated_at) > 0);
    if (better) bySource.set(source, entry);
  }
  const seen = new Set<string>();
  return [...bySource.values()].sort(newerFirst).filter((entry) => {
    const text = entry.excerpt.trim();
    if (seen.has(text)) return false;
    seen.add(text);
    return true;
  });
}

export function selectRelatedMemory(entries: readonly MemoryEntry[], query: RelatedMemoryQuery): MemoryEntry[] {
  const maxEntries = query.max_entries ?? DEFAULT_MAX_ENTRIES;
  const maxChars = query.max_chars ?? DEFAULT_MAX_CHARS;
  // The newest `maxEntries` related entries, kept sorted; each insertion costs at most maxEntries.
  const best: MemoryEntry[] = [];
  for (const entry of onePerSource(entries, query)) {
    if (best.length === maxEntries && newerFirst(entry, best[best.length - 1]) >= 0) continue;
    let at = best.length;
    while (at > 0 && newerFirst(entry, best[at - 1]) < 0) at -= 1;
    best.splice(at, 0, entry);
    if (best.length > maxEntries) best.pop();
  }
  const chosen: MemoryEntry[] = [];
  let used = 0;
  for (const entry of best) {
    if (used + entry.excerpt.length > maxChars) break;
    used += entry.excerpt.length;
    chosen.push(entry);
  }
  return chosen;
}

/** The related memory as Markdown for a prompt or a context pack. */
export function renderRelatedMemory(entries: readonly MemoryEntry[]): string {
  if (entries.length === 0) return 'No related memory yet.\n';
  return entries
    .map(
      (entry) =>
        `### ${entry.title}\n\n${entry.kind ?? 'other'} · ${entry.updated_at} · ${entry.path}\n\n${entry.excerpt}\n`,
    )
    .join('\n');
}
