/**
 * What git needs, inside the sandbox, to commit on the task's branch from the task's worktree:
 * the object store, the folder of the task branches' refs (and their logs) and the worktree's
 * own administrative folder. Everything else of the repository stays read-only: its config,
 * hooks and info are laid read-only over any writable path, and the person's checkout with them.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { SandboxRules } from '../sandbox.js';
import { existingReal, isInside } from '../sandbox-paths.js';
import type { RepositoryRef } from './worktree.js';

function readGitdirLine(file: string): string | null {
  try {
    const match = /^gitdir: (.+)$/m.exec(fs.readFileSync(file, 'utf8'));
    return match ? match[1].trim() : null;
  } catch {
    return null;
  }
}

/** The repository's common git folder, read from the person's checkout (never from the worktree). */
function commonDir(top: string): string | null {
  const dotGit = path.join(top, '.git');
  let gitDir: string | null = dotGit;
  if (!fs.statSync(dotGit, { throwIfNoEntry: false })?.isDirectory()) {
    const pointed = readGitdirLine(dotGit);
    gitDir = pointed ? path.resolve(top, pointed) : null;
  }
  if (!gitDir) return null;
  try {
    return existingReal(path.resolve(gitDir, fs.readFileSync(path.join(gitDir, 'commondir'), 'utf8').trim()));
  } catch {
    return existingReal(gitDir);
  }
}

/**
 * The worktree's administrative folder: the one its `.git` file names, taken only when it lies in
 * the repository's `worktrees/` and names this worktree back. The worktree is the agent's, so
 * its `.git` file could name any folder at all.
 */
function adminDir(common: string, worktree: string): string | null {
  const named = readGitdirLine(path.join(worktree, '.git'));
  const admin = named ? existingReal(path.resolve(worktree, named)) : null;
  if (!admin || path.dirname(admin) !== path.join(common, 'worktrees')) return null;
  try {
    const back = fs.readFileSync(path.join(admin, 'gitdir'), 'utf8').trim();
    return existingReal(path.dirname(back)) === existingReal(worktree) ? admin : null;
  } catch {
    return null;
  }
}

function folderOfRef(common: string, branch: string, under: string): string {
  const folder = path.join(common, under, 'refs', 'heads', path.dirname(branch));
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

/** The rules a run in `worktree` on `repository.branch` adds to its own. */
export function branchRules(repository: RepositoryRef, worktree: string): SandboxRules {
  const top = existingReal(repository.path) ?? repository.path;
  const common = commonDir(top);
  if (!common) return { visible: [top], writable: [], shared: [], guarded: [top] };
  const admin = adminDir(common, worktree);
  const guarded = ['config', 'hooks', 'info'].map((entry) => path.join(common, entry));
  // Made when missing, as git itself makes them, so they can be laid read-only over a writable path.
  for (const folder of guarded.slice(1)) fs.mkdirSync(folder, { recursive: true });
  return {
    visible: isInside(common, top) ? [top] : [top, common],
    writable: [
      path.join(common, 'objects'),
      folderOfRef(common, repository.branch, ''),
      folderOfRef(common, repository.branch, 'logs'),
      ...(admin ? [admin] : []),
    ],
    shared: [],
    // The engine's own git reads these to find the repository: the agent may not redirect it.
    guarded: [top, ...guarded, ...(admin ? [path.join(admin, 'commondir'), path.join(admin, 'gitdir')] : [])],
  };
}
