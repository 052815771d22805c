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

/** A file's identity on the machine, whatever names it goes by. */
function identityOf(stat: fs.Stats): string {
  return `${stat.dev}:${stat.ino}`;
}

/** The files of the HQ no document may ever be: the token and the database with its journals. */
const GUARDED_FILES = [
  ['runtime', 'zi-ver.token'],
  ['state', 'workspace.sqlite'],
  ['state', 'workspace.sqlite-wal'],
  ['state', 'workspace.sqlite-shm'],
];

/** The identities of the guarded files as they are now (one may be replaced at any start). */
export function guardedIdentities(hq: string): Set<string> {
  const identities = new Set<string>();
  for (const segments of GUARDED_FILES) {
    try {
      identities.add(identityOf(fs.statSync(path.join(hq, ...segments))));
    } catch {
      // Not there (yet): nothing to guard.
    }
  }
  return identities;
}

/**
 * Why a regular file in a document root must not be served, or undefined when it may be. A hard
 * link gives a file of runtime/ or state/ a second name inside a root, which no path check sees:
 * the service writes every document under one name, so a file with more than one is refused.
 */
export function unservableReason(stat: fs.Stats, guarded: ReadonlySet<string>): string | undefined {
  if (guarded.has(identityOf(stat))) return 'is the service’s token or database under another name';
  if (stat.nlink > 1) return 'has more than one hard link';
  return undefined;
}

export interface OpenDocument extends ResolvedDocument {
  /** Open for reading; the caller closes it (a read stream given it closes it itself). */
  fd: number;
}

/**
 * Checks a document path and opens the file it names, then checks the open file itself (a
 * regular file, one link, not the token or the database), so nothing can be swapped in between.
 */
export function openDocumentPath(hq: string, raw: unknown, roots: readonly string[] = DOCUMENT_ROOTS): OpenDocument {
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
  let fd: number;
  try {
    // Non-blocking, so a FIFO put in a root opens at once (and is refused below).
    fd = fs.openSync(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch {
    throw notFound(`No document at ${relative}.`);
  }
  try {
    const stat = fs.fstatSync(fd);
    if (stat.isDirectory()) throw refusedPath(`${relative} is a folder, not a document.`);
    if (!stat.isFile()) throw refusedPath(`${relative} is not a regular file; it is not served.`);
    const reason = unservableReason(stat, guardedIdentities(hq));
    if (reason) throw refusedPath(`${relative} ${reason}; it is not served.`);
    return { relative, absolute: real, size: stat.size, fd };
  } catch (error) {
    fs.closeSync(fd);
    throw error;
  }
}

/**
 * The bytes of a file the service reads back from a document root by a name it knows (a page,
 * the brain log), or undefined when it is none of its documents: missing, a link, not a regular
 * file, or one a document route would refuse. So no text of the token or the database is ever
 * copied into a document by way of a hard link.
 */
export function readServableFile(hq: string, file: string): Buffer | undefined {
  let fd: number;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch {
    return undefined;
  }
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || unservableReason(stat, guardedIdentities(hq))) return undefined;
    return fs.readFileSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

/** Reads a whole document through `openDocumentPath`, closing it after. */
export function readOpenDocument(document: OpenDocument): Buffer {
  try {
    return fs.readFileSync(document.fd);
  } finally {
    fs.closeSync(document.fd);
  }
}
