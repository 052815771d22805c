/** One document as the viewer shows it: its Markdown (or a stand-in for other files) and its downloads. */
import fs from 'node:fs';
import path from 'node:path';
import { createError } from '../../errors.js';
import {
  guardedIdentities,
  openDocumentPath,
  readOpenDocument,
  unservableReason,
  type ResolvedDocument,
} from '../document-paths.js';
import { parseMarkdown } from '../markdown-meta.js';

export const MAX_DOCUMENT_BYTES = 5 * 1024 * 1024;

export interface DocumentDownload {
  path: string;
  name: string;
  size: number;
}

export interface DocumentContent {
  path: string;
  title: string;
  markdown: string;
  downloads: DocumentDownload[];
}

/** Output files kept beside a document, in the folder named after it (reports/x.md -> reports/x/). */
function downloadsOf(hq: string, document: ResolvedDocument): DocumentDownload[] {
  if (!document.relative.toLowerCase().endsWith('.md')) return [];
  const folderRelative = document.relative.slice(0, -3);
  const folder = document.absolute.slice(0, -3);
  let entries: fs.Dirent[];
  try {
    if (!fs.lstatSync(folder).isDirectory()) return [];
    entries = fs.readdirSync(folder, { withFileTypes: true });
  } catch {
    return [];
  }
  const guarded = guardedIdentities(hq);
  const offered: DocumentDownload[] = [];
  for (const entry of entries) {
    if (offered.length === 100) break;
    if (!entry.isFile() || entry.name.startsWith('.')) continue;
    try {
      const stat = fs.lstatSync(path.join(folder, entry.name));
      // Offered only when the download route would serve it.
      if (stat.isFile() && !unservableReason(stat, guarded)) {
        offered.push({ path: `${folderRelative}/${entry.name}`, name: entry.name, size: stat.size });
      }
    } catch {
      // Vanished since the listing.
    }
  }
  return offered;
}

/** Reads one document for the viewer; the path is checked before anything is read. */
export function readDocument(hq: string, rawPath: unknown, roots?: readonly string[]): DocumentContent {
  const document = openDocumentPath(hq, rawPath, roots);
  if (document.size > MAX_DOCUMENT_BYTES) {
    fs.closeSync(document.fd);
    throw createError(
      'ERR_BODY_TOO_LARGE',
      `${document.relative} is too large to show (${document.size} bytes); download it instead.`,
    );
  }
  const bytes = readOpenDocument(document);
  const name = path.posix.basename(document.relative);
  if (bytes.subarray(0, 8192).includes(0)) {
    return {
      path: document.relative,
      title: name,
      markdown: `${name} is a binary file (${bytes.length} bytes); download it to open it.`,
      downloads: [{ path: document.relative, name, size: bytes.length }],
    };
  }
  const source = bytes.toString('utf8');
  if (!/\.(md|markdown)$/i.test(document.relative)) {
    return {
      path: document.relative,
      title: name,
      markdown: '```\n' + source.replace(/```/g, '`\u200b``') + '\n```\n',
      downloads: [{ path: document.relative, name, size: bytes.length }],
    };
  }
  const parsed = parseMarkdown(source);
  return {
    path: document.relative,
    title: parsed.title ?? name,
    markdown: parsed.body,
    downloads: downloadsOf(hq, document),
  };
}
