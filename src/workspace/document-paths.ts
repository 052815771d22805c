import fs from 'node:fs';
import path from 'node:path';
import { createError, notFound } from '../errors.js';
import { DOCUMENT_ROOTS } from '../store/index.js';
import { hasControlCharacters } from './validate.js';

export type DocumentRoot = (typeof DOCUMENT_ROOTS)[number];

export interface ResolvedDocument {
  /** HQ-relative path with "/" separators. */
  relative: string;
  /** Real absolute path, inside its document root. */
  absolute: string;
  size: number;
}

function refusedPath(message: string): Error {
  return createError('ERR_PATH_REFUSED', message);
}

/**
 * Checks a document path from a request. Everything that can be decided from
 * the text alone is refused before the filesystem is touched: absolute paths,
 * "..", encoded escapes, control characters and anything outside the document
 * roots (runtime/ and state/ above all). Then the root must be a real folder in its
 * place (no link), symlinks are resolved and the real path must still lie inside it.
 */
export function checkDocumentPathText(
  raw: unknown,
  roots: readonly string[] = DOCUMENT_ROOTS,
): { relative: string; segments: string[] } {
  if (typeof raw !== 'string' || raw.trim() === '') {
    throw refusedPath('A document path is required, such as reports/weekly.md.');
  }
  if (raw.length > 1024) throw refusedPath('The document path is too long.');
  if (hasControlCharacters(raw)) throw refusedPath('The document path holds control characters.');
  if (/%[0-9a-fA-F]{2}/.test(raw)) {
    throw refusedPath('The document path holds an encoded character (%xx); send the plain path.');
  }
  if (/^[\\/]/.test(raw) || /^[A-Za-z]:/.test(raw) || raw.startsWith('~')) {
    throw refusedPath('The document path must be relative to the HQ, such as reports/weekly.md.');
  }
  const segments = raw.split(/[\\/]+/).filter((segment) => segment !== '' && segment !== '.');
  if (segments.some((segment) => segment === '..' || /^\.{3,}$/.test(segment))) {
    throw refusedPath('The document path must not contain "..".');
  }
  const first = segments[0] ?? '';
  if (first === 'runtime' || first === 'state') {
    throw refusedPath('Files under runtime/ and state/ are not documents.');
  }
  if (!roots.includes(first) || segments.length < 2) {
    throw refusedPath(`Documents live under ${roots.map((root) => `${root}/`).join(', ')}.`);
  }
  return { relative: segments.join('/'), segments };
}

/**
 * The real path of a folder of the HQ (a document root, or a folder inside one), only when it is
 * exactly where it should be: the HQ's real path joined with `folder`. A root that is a link,
 * even one to the HQ itself or to a folder inside it, would otherwise open runtime/ and state/.
 */
export function realFolder(hq: string, folder: string): string | undefined {
  try {
    // The native call resolves a path in one system call; the JS one looks at every component,
    // and every snapshot walks six folders.
    const expected = path.join(fs.realpathSync.native(hq), ...folder.split('/'));
    const real = fs.realpathSync.native(expected);
    return real === expected && fs.statSync(real).isDirectory() ? real : undefined;
  } catch {
    return undefined;
  }
}

/** Like `realFolder`, for a route that must refuse (or report missing) a folder out of place. */
export function requireRealFolder(hq: string, folder: string): string {
  const real = realFolder(hq, folder);
  if (real !== undefined) return real;
  if (!fs.existsSync(path.join(hq, folder))) throw notFound(`The ${folder}/ folder does not exist.`);
  throw refusedPath(`The ${folder}/ folder is a link or lies outside its place in the HQ; it is not served.`);
}

function isInside(child: string, parent: string): boolean {
  return child === parent || child.startsWith(parent.endsWith(path.sep) ? parent : parent + path.sep);
}

export function resolveDocumentPath(
  hq: string,
  raw: unknown,
  roots: readonly string[] = DOCUMENT_ROOTS,
): ResolvedDocument {
  const { relative, segments } = checkDocumentPathText(raw, roots);
  const rootReal = requireRealFolder(hq, segments[0]);
  let real: string;
  try {
    real = fs.realpathSync(path.join(hq, ...segments));
  } catch {
    throw notFound(`No document at ${relative}.`);
  }
  if (!isInside(real, rootReal) || real === rootReal) {
    throw refusedPath(`The document path ${relative} leads outside the ${segments[0]}/ folder.`);
  }
  const stat = fs.statSync(real);
  if (!stat.isFile()) throw refusedPath(`${relative} is a folder, not a document.`);
  return { relative, absolute: real, size: stat.size };
}
