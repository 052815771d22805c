/**
 * Replacing a file so that it outlasts a crash and a power loss: the new text goes to a hidden
 * temporary beside the target, is flushed, renamed over the target, and then the folder is
 * flushed so that the rename itself is on the disk. A reader or a crash sees the old file or the
 * whole new one, never part of one; once the call returns, the new one survives a power loss.
 *
 * The asynchronous form does the same with every flush on libuv's thread pool, for callers on the
 * service's loop that must not hold it for the disk.
 */
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';

/** The temporary is hidden, so folder listings (the document views) pass over it. */
function temporaryFor(file: string): string {
  return path.join(path.dirname(file), `.${path.basename(file)}.${process.pid}.${randomBytes(4).toString('hex')}.tmp`);
}

/** Flushes a file's content, or a folder's entries, to the disk. */
export function fsyncPath(file: string): void {
  const fd = fs.openSync(file, 'r');
  try {
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

export function writeFileDurable(file: string, content: string, mode = 0o644): void {
  const temporary = temporaryFor(file);
  try {
    const fd = fs.openSync(temporary, 'wx', mode);
    try {
      fs.writeFileSync(fd, content);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  fsyncPath(path.dirname(file));
}

async function fsyncPathAsync(file: string): Promise<void> {
  const handle = await fsp.open(file, 'r');
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

export async function writeFileDurableAsync(file: string, content: string, mode = 0o644): Promise<void> {
  const temporary = temporaryFor(file);
  try {
    const handle = await fsp.open(temporary, 'wx', mode);
    try {
      await handle.writeFile(content);
      await handle.sync();
    } finally {
      await handle.close();
    }
    await fsp.rename(temporary, file);
  } catch (error) {
    await fsp.rm(temporary, { force: true });
    throw error;
  }
  await fsyncPathAsync(path.dirname(file));
}
