import { constants as fsConstants } from 'node:fs';
import fs from 'node:fs/promises';
import type { Task } from '../store/index.js';
import { attemptLogFile } from '../engine/attempt-files.js';
import { invalid, notFound } from '../errors.js';
import type { Workspace } from './context.js';

/** The most text one answer carries; a reader asks again from `next_offset`. */
export const OUTPUT_PAGE_BYTES = 64 * 1024;

export interface OutputPage {
  task_id: string;
  attempt: number;
  offset: number;
  next_offset: number;
  size: number;
  text: string;
  done: boolean;
}

export interface OutputQuery {
  attempt?: unknown;
  offset?: unknown;
}

function attemptOf(task: Task, value: unknown): number {
  if (value === undefined || value === '') {
    if (task.attempt_count < 1) throw notFound(`Task ${task.id} has no attempt yet.`);
    return task.attempt_count;
  }
  if (typeof value !== 'string' || !/^[1-9][0-9]{0,5}$/.test(value)) {
    throw invalid('attempt must be a whole number from 1 upwards.');
  }
  const attempt = Number(value);
  if (attempt > task.attempt_count) throw notFound(`Task ${task.id} has no attempt ${attempt}.`);
  return attempt;
}

function offsetOf(value: unknown): number {
  if (value === undefined || value === '') return 0;
  if (typeof value !== 'string' || !/^[0-9]{1,15}$/.test(value)) {
    throw invalid('offset must be a whole number of bytes from 0 upwards.');
  }
  return Number(value);
}

/** Bytes of `chunk` that end on a whole UTF-8 character, so that a page never splits one. */
function wholeCharacters(chunk: Buffer): number {
  for (let back = 1; back <= Math.min(3, chunk.length); back += 1) {
    const byte = chunk[chunk.length - back];
    if ((byte & 0xc0) === 0x80) continue; // a continuation byte: look further back
    const needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    return needed > back ? chunk.length - back : chunk.length;
  }
  return chunk.length;
}

/**
 * The log as the engine wrote it, opened without following a link or waiting on a FIFO: an adapter
 * can write into its task's folder, so only a regular file with a single name is read. A log not
 * written yet reads as empty.
 */
async function openLog(file: string): Promise<fs.FileHandle | null> {
  let handle: fs.FileHandle;
  try {
    handle = await fs.open(file, fsConstants.O_RDONLY | fsConstants.O_NOFOLLOW | fsConstants.O_NONBLOCK);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return null;
    throw notFound('The attempt log cannot be read.');
  }
  const stat = await handle.stat();
  if (!stat.isFile() || stat.nlink > 1) {
    await handle.close();
    throw notFound('The attempt log is not a regular file.');
  }
  return handle;
}

/** Whether `byte` continues a UTF-8 character rather than starting one. */
const continues = (byte: number) => (byte & 0xc0) === 0x80;

/**
 * One page of the log from `offset`, moved back to the start of the character it falls inside (at
 * most three bytes). An offset past the end is refused, or read from 0 when `restartPastEnd`: a
 * reader that still holds the previous attempt's offset then gets the new attempt from its start.
 */
async function readPage(
  file: string,
  offset: number,
  restartPastEnd: boolean,
): Promise<{ start: number; size: number; bytes: Buffer }> {
  const handle = await openLog(file);
  if (!handle) {
    if (offset > 0 && !restartPastEnd) throw invalid(`offset ${offset} is beyond the end of the log (0 bytes).`);
    return { start: 0, size: 0, bytes: Buffer.alloc(0) };
  }
  try {
    const size = (await handle.stat()).size;
    let from = offset;
    if (from > size) {
      if (!restartPastEnd) throw invalid(`offset ${offset} is beyond the end of the log (${size} bytes).`);
      from = 0;
    }
    const back = Math.min(3, from);
    const length = Math.min(OUTPUT_PAGE_BYTES + back, size - from + back);
    const buffer = Buffer.alloc(length);
    const { bytesRead } = await handle.read(buffer, 0, length, from - back);
    let skip = back;
    while (skip > 0 && skip < bytesRead && continues(buffer[skip])) skip -= 1;
    // Only the lead byte of a longer character counts; a stray continuation byte starts where asked.
    if (buffer[skip] < 0xc0 && skip !== back) skip = back;
    const bytes = buffer.subarray(skip, Math.min(bytesRead, skip + OUTPUT_PAGE_BYTES));
    return { start: from - back + skip, size, bytes };
  } finally {
    await handle.close();
  }
}

/** One page of an attempt's live log, from `offset`; `done` once that attempt has ended. */
export async function taskOutput(workspace: Workspace, taskId: string, query: OutputQuery): Promise<OutputPage> {
  const task = workspace.store.get<Task>('tasks', taskId);
  if (!task) throw notFound(`Task ${taskId} does not exist.`);
  const attempt = attemptOf(task, query.attempt);
  const offset = offsetOf(query.offset);
  // Read before the log's file: once `done` reads true, everything the attempt printed is on disk.
  const done = !(task.status === 'running' && attempt === task.attempt_count);
  const latest = query.attempt === undefined || query.attempt === '';
  const { start, size, bytes } = await readPage(attemptLogFile(workspace.hq, task.id, attempt), offset, latest);
  // A character still being written is held back until it is whole. Once the attempt has ended, a
  // broken character with nothing whole before it is passed on as it is, so a reader never stalls.
  const whole = bytes.subarray(0, wholeCharacters(bytes) || (done ? bytes.length : 0));
  return {
    task_id: task.id,
    attempt,
    offset: start,
    next_offset: start + whole.length,
    size,
    text: whole.toString('utf8'),
    done,
  };
}
