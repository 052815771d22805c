/** Finding the Markdown documents under a folder of the HQ. */
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { guardedIdentities, realFolder, unservableReason } from '../document-paths.js';

export interface FileEntry {
  relative: string;
  absolute: string;
  mtimeMs: number;
  size: number;
}

const MAX_DEPTH = 6;

/** Listed (and so excerpted) only when the document routes would serve it. */
function listable(stat: fs.Stats, guarded: ReadonlySet<string>): boolean {
  return stat.isFile() && unservableReason(stat, guarded) === undefined;
}

/**
 * Every Markdown file under one folder of the HQ, newest first, passing over the `skip`
 * folders; symlinks are not followed. Nothing is cut off: the views list and count all of them.
 */
export function walkMarkdown(hq: string, folder: string, skip: readonly string[] = []): FileEntry[] {
  const found: FileEntry[] = [];
  // A folder that is a link (or lies under one) is not listed at all.
  if (realFolder(hq, folder) === undefined) return found;
  const guarded = guardedIdentities(hq);
  const visit = (relative: string, depth: number): void => {
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(path.join(hq, relative), { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (entry.name.startsWith('.')) continue;
      const childRelative = `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        if (depth < MAX_DEPTH && !skip.includes(childRelative)) visit(childRelative, depth + 1);
      } else if (entry.isFile() && entry.name.toLowerCase().endsWith('.md')) {
        const absolute = path.join(hq, childRelative);
        try {
          const stat = fs.lstatSync(absolute);
          if (listable(stat, guarded)) {
            found.push({ relative: childRelative, absolute, mtimeMs: stat.mtimeMs, size: stat.size });
          }
        } catch {
          // Vanished between listing and stat: skip it.
        }
      }
    }
  };
  visit(folder, 0);
  found.sort((a, b) => b.mtimeMs - a.mtimeMs || a.relative.localeCompare(b.relative));
  return found;
}

/** Stats taken at once by the asynchronous walk: enough to keep the thread pool busy, not to fill its queue. */
const STAT_BATCH = 32;

/**
 * `walkMarkdown` on the thread pool, for work beside the API (the brain's consolidation): a
 * folder of thousands of entries is listed without holding the service's loop.
 */
export async function walkMarkdownAsync(hq: string, folder: string): Promise<FileEntry[]> {
  const found: FileEntry[] = [];
  if (realFolder(hq, folder) === undefined) return found;
  const guarded = guardedIdentities(hq);
  const visit = async (relative: string, depth: number): Promise<void> => {
    let entries: fs.Dirent[];
    try {
      entries = await fsp.readdir(path.join(hq, relative), { withFileTypes: true });
    } catch {
      return;
    }
    const files: string[] = [];
    for (const entry of entries) {
      if (entry.name.startsWith('.')) continue;
      const childRelative = `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        if (depth < MAX_DEPTH) await visit(childRelative, depth + 1);
      } else if (entry.isFile() && entry.name.toLowerCase().endsWith('.md')) files.push(childRelative);
    }
    for (let at = 0; at < files.length; at += STAT_BATCH) {
      const stats = await Promise.all(
        files.slice(at, at + STAT_BATCH).map(async (childRelative) => {
          const absolute = path.join(hq, childRelative);
          try {
            const stat = await fsp.lstat(absolute);
            if (!listable(stat, guarded)) return undefined;
            return { relative: childRelative, absolute, mtimeMs: stat.mtimeMs, size: stat.size };
          } catch {
            return undefined; // vanished between listing and stat
          }
        }),
      );
      for (const file of stats) if (file) found.push(file);
    }
  };
  await visit(folder, 0);
  found.sort((a, b) => b.mtimeMs - a.mtimeMs || a.relative.localeCompare(b.relative));
  return found;
}
