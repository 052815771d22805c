/**
 * Documents that must land together with their event. Each file is first written in full to a
 * hidden temporary beside its target; one transaction then files the event and a note of the
 * renames still to do; then the renames run and the note goes. A crash before that commit leaves
 * only temporaries, which the next start removes: neither the files nor the event. A crash after
 * it is finished by the next start from the note: both.
 */
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { foldersOf, fsyncPath, fsyncPathAsync, writeFlushed, writeFlushedSync } from '../durable-write.js';
import { DOCUMENT_FILE_MODE } from '../file-modes.js';
import type { NewEvent } from '../store/index.js';
import type { Workspace } from './context.js';

const NOTE_PREFIX = 'pending_files:';
const TEMPORARY_SUFFIX = '.pending';

export interface FileWrite {
  /** Absolute path of the file to create or replace. */
  target: string;
  content: string;
}

interface Rename {
  from: string;
  to: string;
}

function temporaryFor(target: string): string {
  return path.join(
    path.dirname(target),
    `.${path.basename(target)}.${randomBytes(6).toString('hex')}${TEMPORARY_SUFFIX}`,
  );
}

function writeTemporary(target: string, content: string): string {
  const temporary = temporaryFor(target);
  writeFlushedSync(temporary, content, DOCUMENT_FILE_MODE);
  return temporary;
}

/** Renames what is still to rename, and flushes the folders so the renames outlast a power loss. */
function applyRenames(renames: Rename[]): void {
  for (const { from, to } of renames) {
    if (fs.existsSync(from)) fs.renameSync(from, to);
  }
  for (const folder of foldersOf(renames.map(({ to }) => to))) fsyncPath(folder);
}

/** Writes `writes` and files `event` so that both land or neither does. */
export function commitFilesWithEvent(workspace: Workspace, writes: FileWrite[], event: NewEvent): void {
  const renames: Rename[] = [];
  const note = `${NOTE_PREFIX}${randomBytes(8).toString('hex')}`;
  try {
    for (const write of writes) renames.push({ from: writeTemporary(write.target, write.content), to: write.target });
    workspace.store.transaction(() => {
      workspace.store.appendEvent(event);
      workspace.store.setMeta(note, JSON.stringify(renames));
    });
  } catch (error) {
    for (const { from } of renames) fs.rmSync(from, { force: true });
    throw error;
  }
  // Committed: from here on a failure is finished by the next start, so the temporaries stay.
  applyRenames(renames);
  workspace.store.deleteMeta(note);
}

/** Files written and flushed under their temporary names, waiting for the commit that claims them. */
export interface StagedFiles {
  note: string;
  renames: Rename[];
}

/**
 * The asynchronous first step of a commit whose transaction is the caller's: every temporary
 * written and flushed on the thread pool, side by side.
 */
export async function stageFiles(writes: FileWrite[]): Promise<StagedFiles> {
  const renames = writes.map((write) => ({ from: temporaryFor(write.target), to: write.target }));
  // Every write ends before a failure is handled, so the cleanup removes all they left.
  const results = await Promise.allSettled(
    writes.map((write, index) => writeFlushed(renames[index].from, write.content, DOCUMENT_FILE_MODE)),
  );
  const failed = results.find((result) => result.status === 'rejected');
  if (failed) {
    await dropStagedFiles({ note: '', renames });
    throw failed.reason;
  }
  return { note: `${NOTE_PREFIX}${randomBytes(8).toString('hex')}`, renames };
}

/** Called inside the transaction that records what the files belong to: its commit makes them the workspace's. */
export function claimStagedFiles(workspace: Workspace, staged: StagedFiles): void {
  workspace.store.setMeta(staged.note, JSON.stringify(staged.renames));
}

/**
 * After that commit: the files go in place at once (a reader that saw the commit finds them),
 * then their folders are flushed and the note goes. A crash meanwhile is finished by the next start.
 */
export async function finishStagedFiles(workspace: Workspace, staged: StagedFiles): Promise<void> {
  for (const { from, to } of staged.renames) fs.renameSync(from, to);
  await Promise.all(foldersOf(staged.renames.map(({ to }) => to)).map(fsyncPathAsync));
  workspace.store.deleteMeta(staged.note);
}

/** When the transaction did not claim them. */
export async function dropStagedFiles(staged: StagedFiles): Promise<void> {
  await Promise.all(staged.renames.map(({ from }) => fs.promises.rm(from, { force: true })));
}

function removeStrayTemporaries(folder: string, depth = 0): void {
  let entries: fs.Dirent[];
  try {
    entries = fs.readdirSync(folder, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory() && depth < 6) removeStrayTemporaries(full, depth + 1);
    else if (entry.isFile() && entry.name.startsWith('.') && entry.name.endsWith(TEMPORARY_SUFFIX)) {
      fs.rmSync(full, { force: true });
    }
  }
}

/**
 * At start-up: finishes every commit whose event was filed, then removes the temporaries of
 * commits that never reached their event. `folders` are the real folders documents are written in.
 */
export function finishFileCommits(workspace: Workspace, folders: string[]): void {
  for (const { key, value } of workspace.store.metaWithPrefix(NOTE_PREFIX)) {
    applyRenames(JSON.parse(value) as Rename[]);
    workspace.store.deleteMeta(key);
  }
  for (const folder of folders) removeStrayTemporaries(folder);
}
