import fs from 'node:fs';
import path from 'node:path';
import { DOCUMENT_DIR_MODE, DOCUMENT_FILE_MODE, makeFolders } from '../../file-modes.js';

/** A Markdown list of items, or "- none" so that a section is never empty. */
export function bulletList(items: readonly string[]): string {
  if (items.length === 0) return '- none';
  return items.map((item) => `- ${item.replace(/\r?\n/g, ' ').trim()}`).join('\n');
}

/** Front matter values stay on one line and never close the block early. */
export function frontMatter(fields: Record<string, string | number | null | undefined>): string {
  const lines = Object.entries(fields)
    .filter(([, value]) => value !== null && value !== undefined && value !== '')
    .map(([key, value]) => `${key}: ${String(value).replace(/[\r\n]+/g, ' ')}`);
  return `---\n${lines.join('\n')}\n---\n`;
}

/** A document to write, by its path under the HQ. */
export interface HqDocument {
  relative: string;
  content: string;
}

/** The document's absolute path, its folders made as needed. */
export function hqFile(hq: string, relative: string): string {
  const segments = relative.split('/');
  makeFolders(hq, segments.slice(0, -1), DOCUMENT_DIR_MODE);
  return path.join(hq, ...segments);
}

/**
 * Writes a record that is written again at every attempt (a context pack) whole, through a
 * rename, without waiting for the disk: losing the newest one to a power loss loses nothing
 * the next attempt does not write again.
 */
export function writeHqRecord(hq: string, relative: string, content: string): void {
  const file = hqFile(hq, relative);
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, content, { mode: DOCUMENT_FILE_MODE });
  fs.chmodSync(temporary, DOCUMENT_FILE_MODE);
  fs.renameSync(temporary, file);
}
