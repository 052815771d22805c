/**
 * Opening what an adapter controls without following a link at any step. Each component is
 * opened on its own with O_NOFOLLOW, inside the folder opened before it (through that folder's
 * descriptor in /proc/self/fd, which names the open folder itself, the way openat does), so a
 * folder swapped for a link between two steps is refused, never followed.
 */
import { constants, type Stats } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';

const FOLDER_FLAGS = constants.O_RDONLY | constants.O_DIRECTORY | constants.O_NOFOLLOW;
/** Never waits on a FIFO, never follows a last link. */
export const FILE_FLAGS = constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK;

export type Opened = { handle: fs.FileHandle } | { refused: string } | { missing: true };

/** Where an open descriptor's entries are reached without naming any path again. */
export function throughDescriptor(handle: fs.FileHandle, name = ''): string {
  return path.join(`/proc/self/fd/${handle.fd}`, name);
}

function whyNot(code: string | undefined, what: string, isLink = false): Opened {
  if (code === 'ENOENT') return { missing: true };
  if (isLink || code === 'ELOOP') return { refused: `${what} is a symbolic link` };
  if (code === 'ENOTDIR') return { refused: `${what} is not a folder` };
  return { refused: `${what} cannot be opened (${code ?? 'unknown error'})` };
}

/** Whether the entry that could not be opened is a link; only to word the refusal. */
async function isLinkAt(folder: fs.FileHandle, name: string): Promise<boolean> {
  try {
    return (await fs.lstat(throughDescriptor(folder, name))).isSymbolicLink();
  } catch {
    return false;
  }
}

/**
 * Opens `segments` below `root` (a folder the service chose, opened as it is), every segment
 * without following a link; the last with `lastFlags`. `describe` names a segment in a refusal.
 */
export async function openBeneath(
  root: string,
  segments: readonly string[],
  lastFlags: number,
  describe: (index: number) => string = (index) => segments.slice(0, index + 1).join('/'),
): Promise<Opened> {
  let folder: fs.FileHandle;
  try {
    folder = await fs.open(root, constants.O_RDONLY | constants.O_DIRECTORY);
  } catch (error) {
    return whyNot((error as NodeJS.ErrnoException).code, root);
  }
  for (let index = 0; index < segments.length; index += 1) {
    const last = index === segments.length - 1;
    try {
      const next = await fs.open(throughDescriptor(folder, segments[index]), last ? lastFlags : FOLDER_FLAGS);
      await folder.close();
      folder = next;
    } catch (error) {
      const isLink = await isLinkAt(folder, segments[index]);
      await folder.close();
      return whyNot((error as NodeJS.ErrnoException).code, describe(index), isLink);
    }
  }
  return { handle: folder };
}

/** Why an opened entry is not a plain file of its own: a FIFO, a device, a folder, a hard link. */
export function notAPlainFile(stat: Stats): string | null {
  if (stat.isFIFO()) return 'is a FIFO (named pipe)';
  if (stat.isDirectory()) return 'is a folder';
  if (stat.isSocket()) return 'is a socket';
  if (stat.isCharacterDevice() || stat.isBlockDevice()) return 'is a device';
  if (!stat.isFile()) return 'is not a plain file';
  // A second name elsewhere means the file may be another's (a hard link to the token).
  if (stat.nlink > 1) return 'is a hard link to a file elsewhere';
  return null;
}
