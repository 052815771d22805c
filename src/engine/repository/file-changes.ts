/**
 * The files a branch changed, with their status and line counts, and the unified diff of one of
 * them, as git reports them. Both read git's output from a file it writes, so that a listing or a
 * diff of any size is read from its start and only as far as shown.
 */
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { gitOk } from './git.js';

export type FileStatus = 'added' | 'modified' | 'deleted' | 'renamed';

export interface ChangedFile {
  path: string;
  old_path: string | null;
  status: FileStatus;
  additions: number;
  deletions: number;
  binary: boolean;
}

/** Most files one listing shows; a branch that changed more reads as truncated. */
export const FILE_LIST_LIMIT = 5000;
/** Most bytes of one file's diff shown; cut on a whole character. */
export const DIFF_LIMIT_BYTES = 512 * 1024;
const LISTING_LIMIT_BYTES = 8 * 1024 * 1024;

const DIFF_FLAGS = ['--no-ext-diff', '--no-textconv', '--no-color', '-M'];

const STATUS_OF: Record<string, FileStatus> = { A: 'added', M: 'modified', T: 'modified', D: 'deleted', R: 'renamed' };

/** git writes to a private temporary file, read up to `limit` bytes; the file is removed after. */
async function gitToFile(
  top: string,
  args: (output: string) => string[],
  limit: number,
): Promise<{ bytes: Buffer; size: number }> {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'nimbrel-diff-'));
  const output = path.join(folder, 'out');
  try {
    await gitOk(top, args(output));
    const handle = await fs.open(output, 'r');
    try {
      const { size } = await handle.stat();
      const buffer = Buffer.alloc(Math.min(size, limit));
      const { bytesRead } = await handle.read(buffer, 0, buffer.length, 0);
      return { bytes: buffer.subarray(0, bytesRead), size };
    } finally {
      await handle.close();
    }
  } finally {
    await fs.rm(folder, { recursive: true, force: true });
  }
}

/**
 * `git diff --raw --numstat -z`: first one raw entry per path (":modes shas STATUS", then one path,
 * two for a rename), then one numstat entry per path ("added<TAB>deleted<TAB>path", or with an empty
 * path followed by the old and new path for a rename; "-" counts for a binary file).
 */
export function parseRawNumstat(output: string): ChangedFile[] {
  const tokens = output.split('\0');
  const files: ChangedFile[] = [];
  let at = 0;
  while (at < tokens.length && tokens[at].startsWith(':')) {
    const letter = tokens[at].split(' ').pop()?.charAt(0) ?? 'M';
    const renamed = letter === 'R' || letter === 'C';
    const oldPath = renamed ? tokens[at + 1] : null;
    const newPath = renamed ? tokens[at + 2] : tokens[at + 1];
    files.push({
      path: newPath,
      old_path: letter === 'R' ? oldPath : null,
      status: STATUS_OF[letter] ?? (letter === 'C' ? 'added' : 'modified'),
      additions: 0,
      deletions: 0,
      binary: false,
    });
    at += renamed ? 3 : 2;
  }
  for (const file of files) {
    const match = /^(-|\d+)\t(-|\d+)\t([\s\S]*)$/.exec(tokens[at] ?? '');
    if (!match) break;
    at += match[3] === '' ? 3 : 1;
    file.binary = match[1] === '-';
    file.additions = file.binary ? 0 : Number(match[1]);
    file.deletions = file.binary ? 0 : Number(match[2]);
  }
  return files;
}

export async function listChangedFiles(
  top: string,
  from: string,
  to: string,
): Promise<{ files: ChangedFile[]; truncated: boolean }> {
  const { bytes, size } = await gitToFile(
    top,
    (output) => ['diff', ...DIFF_FLAGS, '--raw', '--numstat', '-z', `--output=${output}`, from, to, '--'],
    LISTING_LIMIT_BYTES,
  );
  const files = parseRawNumstat(bytes.toString('utf8'));
  const cut = size > bytes.length || files.length > FILE_LIST_LIMIT;
  return { files: files.slice(0, FILE_LIST_LIMIT), truncated: cut };
}

/** Bytes of `bytes` that end on a whole UTF-8 character. */
function wholeCharacters(bytes: Buffer): number {
  for (let back = 1; back <= Math.min(4, bytes.length); back += 1) {
    const byte = bytes[bytes.length - back];
    if ((byte & 0xc0) === 0x80) continue;
    const needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    return needed > back ? bytes.length - back : bytes.length;
  }
  return bytes.length;
}

/** The unified diff of one changed file (both names of a rename), at most DIFF_LIMIT_BYTES of it. */
export async function fileDiff(
  top: string,
  from: string,
  to: string,
  file: ChangedFile,
): Promise<{ diff: string; truncated: boolean }> {
  const paths = file.old_path ? [file.old_path, file.path] : [file.path];
  const { bytes, size } = await gitToFile(
    top,
    (output) => ['diff', ...DIFF_FLAGS, `--output=${output}`, from, to, '--', ...paths.map((p) => `:(literal)${p}`)],
    DIFF_LIMIT_BYTES,
  );
  const truncated = size > bytes.length;
  const shown = truncated ? bytes.subarray(0, wholeCharacters(bytes)) : bytes;
  return { diff: shown.toString('utf8'), truncated };
}
