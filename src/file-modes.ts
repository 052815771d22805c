/**
 * The modes the service gives what it creates in the HQ, set explicitly so that no umask (not
 * even 000) leaves a file or folder group- or other-writable:
 * - private: work/ (adapter runs) and uploads/, folders 0700 and files 0600;
 * - documents: reports, memory, brain pages, patches, context packs, folders 0755 and files 0644.
 */
import fs from 'node:fs';
import path from 'node:path';

export const PRIVATE_DIR_MODE = 0o700;
export const PRIVATE_FILE_MODE = 0o600;
export const DOCUMENT_DIR_MODE = 0o755;
export const DOCUMENT_FILE_MODE = 0o644;

/**
 * Makes `base/segments…` folder by folder, giving each of them `mode` whether it was just made
 * or was there already (made earlier under a laxer umask). `base` itself is left as it is.
 * Returns the innermost folder.
 */
export function makeFolders(base: string, segments: readonly string[], mode: number): string {
  let folder = base;
  for (const segment of segments) {
    folder = path.join(folder, segment);
    try {
      fs.mkdirSync(folder, { mode });
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
    }
    // A link is never followed to change what it points at (a brain/ linked to runtime/):
    // the caller's own checks refuse it.
    const stat = fs.lstatSync(folder);
    if (stat.isDirectory() && (stat.mode & 0o7777) !== mode) fs.chmodSync(folder, mode);
  }
  return folder;
}

/** Makes the folders from `base` down to `folder` (which must lie inside it) with `mode`. */
export function makeFoldersTo(base: string, folder: string, mode: number): string {
  const relative = path.relative(base, folder);
  if (relative.startsWith('..') || path.isAbsolute(relative)) throw new Error(`${folder} lies outside ${base}`);
  return makeFolders(base, relative === '' ? [] : relative.split(path.sep), mode);
}

/**
 * Keeps group and others from writing anything the process (and the adapters it starts) creates
 * without an explicit mode, whatever umask it was started with; a stricter umask stays as it is.
 */
export function forbidSharedWrites(): void {
  const current = process.umask(0o022);
  process.umask(current | 0o022);
}
