/**
 * A task worktree as git's own records see it, read from the repository's side: the `.git` file in
 * the worktree folder is the agent's to change, so the engine never lets it choose the git data.
 */
import fs from 'node:fs';
import path from 'node:path';
import { git, gitOk } from './git.js';

/** The repository's shared git folder (`.git` of the main checkout), real path. */
async function commonDir(top: string): Promise<string> {
  const found = (await gitOk(top, ['rev-parse', '--git-common-dir'])).trim();
  return fs.realpathSync(path.resolve(top, found));
}

function readSmallFile(file: string): string | null {
  try {
    const stat = fs.lstatSync(file);
    return stat.isFile() && stat.size < 4096 ? fs.readFileSync(file, 'utf8') : null;
  } catch {
    return null;
  }
}

/**
 * git's administrative folder of the worktree checked out at `folder` (`.git/worktrees/<name>`),
 * or null when git has none for it. Matched by the `gitdir` note git keeps there.
 */
export async function worktreeAdmin(top: string, folder: string): Promise<string | null> {
  const worktrees = path.join(await commonDir(top), 'worktrees');
  let names: string[];
  try {
    names = fs.readdirSync(worktrees);
  } catch {
    return null;
  }
  const dotGit = path.join(path.resolve(folder), '.git');
  for (const name of names) {
    const noted = readSmallFile(path.join(worktrees, name, 'gitdir'));
    if (noted !== null && path.resolve(noted.trim()) === dotGit) return path.join(worktrees, name);
  }
  return null;
}

/** git's arguments that pin a worktree's git data and files, whatever its `.git` file says. */
export function pinned(admin: string, folder: string): string[] {
  return [`--git-dir=${admin}`, `--work-tree=${folder}`];
}

/** The ref the worktree's HEAD names, or null when it is detached (or unreadable). */
export async function headRef(admin: string, folder: string): Promise<string | null> {
  const head = await git(folder, [...pinned(admin, folder), 'symbolic-ref', '--quiet', 'HEAD']);
  return head.ok ? head.stdout.trim() : null;
}

/** What git leaves behind when it was cut off: its lock marker of a worktree being made, or its index lock. */
export function interruptedMarks(admin: string): string[] {
  return ['locked', 'index.lock'].filter((name) => fs.existsSync(path.join(admin, name)));
}

/** A folder that is a folder of its own, not a link to one. */
export function isRealFolder(folder: string): boolean {
  try {
    return fs.lstatSync(folder).isDirectory();
  } catch {
    return false;
  }
}

/**
 * Why the worktree at `folder` cannot be worked in as it stands (so it is made again), or null
 * when it is whole and on `branch`: git knows it, no git was cut off in it, its `.git` file leads
 * to its own git data, and its HEAD is the branch.
 */
export async function worktreeFault(top: string, folder: string, branch: string): Promise<string | null> {
  if (!isRealFolder(folder)) return 'its folder is missing';
  const admin = await worktreeAdmin(top, folder);
  if (!admin) return 'git does not know it';
  const marks = interruptedMarks(admin);
  if (marks.length > 0) return `git was cut off in it (${marks.join(', ')})`;
  const own = await git(folder, ['rev-parse', '--absolute-git-dir']);
  if (!own.ok || !sameFile(own.stdout.trim(), admin)) return 'its .git file leads elsewhere';
  const head = await headRef(admin, folder);
  if (head !== `refs/heads/${branch}`) return `it is not on ${branch}`;
  return null;
}

function sameFile(a: string, b: string): boolean {
  try {
    return fs.realpathSync(a) === fs.realpathSync(b);
  } catch {
    return false;
  }
}
