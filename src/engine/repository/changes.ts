/** What a task's branch changed against the commit it started from, as git reports it. */
import fs from 'node:fs/promises';
import path from 'node:path';
import type { RepositoryRef } from './worktree.js';
import { gitOk } from './git.js';

export interface ChangedPath {
  path: string;
  /** Line counts; null for a binary file. */
  added: number | null;
  removed: number | null;
}

/** `git diff --numstat -z`: "added<TAB>removed<TAB>path<NUL>" per path, "-" counts for binary files. */
export function parseNumstat(output: string): ChangedPath[] {
  const changes: ChangedPath[] = [];
  for (const entry of output.split('\0')) {
    const match = /^(-|\d+)\t(-|\d+)\t([\s\S]+)$/.exec(entry);
    if (!match) continue;
    const count = (text: string) => (text === '-' ? null : Number(text));
    changes.push({ path: match[3], added: count(match[1]), removed: count(match[2]) });
  }
  return changes;
}

export async function changedPaths(repository: RepositoryRef): Promise<ChangedPath[]> {
  const output = await gitOk(repository.path, [
    'diff',
    '--numstat',
    '-z',
    '--no-renames',
    '--no-ext-diff',
    repository.base,
    repository.branch,
    '--',
  ]);
  return parseNumstat(output);
}

/**
 * Writes `git diff <base> <branch>` to `file` as a unified diff that `git apply` takes, binary
 * files included; git writes the file itself, so the patch never passes through memory.
 */
export async function writePatch(repository: RepositoryRef, file: string): Promise<void> {
  await gitOk(repository.path, [
    'diff',
    '--binary',
    '--no-ext-diff',
    '--no-textconv',
    '--no-color',
    `--output=${file}`,
    repository.base,
    repository.branch,
    '--',
  ]);
}

/**
 * Where the patch of a run goes: a folder made afresh in the task's folder (which adapters cannot
 * write), so that whatever stood there before (a link to the token) is removed, never written through.
 */
export async function freshPatchFile(taskFolder: string): Promise<string> {
  const folder = path.join(taskFolder, 'changes');
  await fs.rm(folder, { recursive: true, force: true });
  await fs.mkdir(folder, { mode: 0o700 });
  return path.join(folder, 'changes.patch');
}
