import fs from 'node:fs';
import path from 'node:path';
import { writeFileAtomic } from '../../runtime-files.js';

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

/**
 * Writes a document under the HQ (folders made as needed), whole or not at all. A record that is
 * written again at every attempt (a context pack) need not wait for the disk: `durable` false.
 */
export function writeHqDocument(hq: string, relative: string, content: string, durable = true): void {
  const file = path.join(hq, ...relative.split('/'));
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (durable) {
    writeFileAtomic(file, content, 0o666);
    return;
  }
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, content, { mode: 0o666 });
  fs.renameSync(temporary, file);
}
