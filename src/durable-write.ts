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
import { DOCUMENT_FILE_MODE } from './file-modes.js';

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

/** Creates `file` (it must not exist yet) with `content` and exactly `mode`, whatever the umask, flushed. */
export function writeFlushedSync(file: string, content: string, mode: number): void {
  const fd = fs.openSync(file, 'wx', mode);
  try {
    fs.fchmodSync(fd, mode);
    fs.writeFileSync(fd, content);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

/** The folders of `files`, each once: a folder is flushed once for all its renames. */
export function foldersOf(files: readonly string[]): string[] {
  return [...new Set(files.map((file) => path.dirname(file)))];
}

export function writeFileDurable(file: string, content: string, mode = DOCUMENT_FILE_MODE): void {
  const temporary = temporaryFor(file);
  try {
    writeFlushedSync(temporary, content, mode);
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  fsyncPath(path.dirname(file));
}

export async function fsyncPathAsync(file: string): Promise<void> {
  const handle = await fsp.open(file, 'r');
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

/** Creates `file` (it must not exist yet) with `content` and exactly `mode`, whatever the umask, flushed. */
export async function writeFlushed(file: string, content: string, mode: number): Promise<void> {
  const handle = await fsp.open(file, 'wx', mode);
  try {
    await handle.chmod(mode);
    await handle.writeFile(content);
    await handle.sync();
  } finally {
    await handle.close();
  }
}

/**
 * Runs `work` on every item, at most `limit` at a time. After a failure no new item starts, and
 * it is thrown only once the ones under way have ended, so a cleanup after it sees all they did.
 */
async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | undefined;
  const worker = async (): Promise<void> => {
    while (next < items.length && !failure) {
      try {
        await work(items[next++]);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  if (failure) throw failure.error;
}

export interface DurableWrite {
  file: string;
  content: string;
  mode?: number;
  /**
   * Asked right before the rename, with nothing else of the service's running in between: false
   * drops this write (the file keeps its old text), for a check that the file is still as it was.
   */
  keep?: () => boolean;
}

export interface DurableBatchOptions {
  /**
   * Flushes under way at once. The thread pool has four threads; a batch that leaves some free
   * does not hold up the flushes of other work (a finished run's report) behind its own.
   */
  concurrency?: number;
}

/**
 * Writes several files as `writeFileDurable` does, their flushes side by side: every temporary
 * is written and flushed, then all are renamed in one go (each after its `keep` check), then each
 * folder is flushed once. Resolves with whether each file was written; a failure before the
 * renames leaves every file as it was.
 */
export async function writeFilesDurable(
  writes: readonly DurableWrite[],
  options: DurableBatchOptions = {},
): Promise<boolean[]> {
  const concurrency = options.concurrency ?? 4;
  const temporaries = writes.map((write) => temporaryFor(write.file));
  try {
    await eachLimited([...writes.keys()], concurrency, (index) =>
      writeFlushed(temporaries[index], writes[index].content, writes[index].mode ?? DOCUMENT_FILE_MODE),
    );
  } catch (error) {
    await Promise.all(temporaries.map((temporary) => fsp.rm(temporary, { force: true })));
    throw error;
  }
  const written: boolean[] = [];
  try {
    for (const [index, write] of writes.entries()) {
      const keep = write.keep?.() ?? true;
      if (keep) fs.renameSync(temporaries[index], write.file);
      written.push(keep);
    }
  } finally {
    // The dropped ones, and after a failed rename the rest, leave no temporary behind.
    for (const temporary of temporaries) fs.rmSync(temporary, { force: true });
  }
  const folders = foldersOf(writes.filter((_, index) => written[index]).map((write) => write.file));
  await eachLimited(folders, concurrency, fsyncPathAsync);
  return written;
}

export async function writeFileDurableAsync(file: string, content: string, mode = DOCUMENT_FILE_MODE): Promise<void> {
  await writeFilesDurable([{ file, content, mode }]);
}
