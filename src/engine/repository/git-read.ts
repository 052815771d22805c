/** Small read-only questions put to git about a repository's refs. */
import { git } from './git.js';

/** The commit a ref names, or null when there is no such ref. */
export async function commitOf(top: string, ref: string): Promise<string | null> {
  const found = await git(top, ['rev-parse', '--verify', '--quiet', '--end-of-options', `${ref}^{commit}`]);
  return found.ok ? found.stdout.trim() : null;
}

/** The commits of several branches in one call; a branch that does not exist is absent. */
export async function branchHeads(top: string, branches: readonly string[]): Promise<Map<string, string>> {
  const refs = branches.filter(Boolean).map((name) => `refs/heads/${name}`);
  const heads = new Map<string, string>();
  if (refs.length === 0) return heads;
  const listed = await git(top, ['for-each-ref', '--format=%(objectname) %(refname)', ...refs]);
  for (const line of listed.stdout.split('\n')) {
    const [commit, ref] = [line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)];
    if (commit && refs.includes(ref)) heads.set(ref.slice('refs/heads/'.length), commit);
  }
  return heads;
}

/** The branch checked out in a folder ("main"), or '' for a detached HEAD. */
export async function checkedOutBranch(folder: string): Promise<string> {
  const found = await git(folder, ['symbolic-ref', '--quiet', '--short', 'HEAD']);
  return found.ok ? found.stdout.trim() : '';
}

export async function isAncestor(top: string, ancestor: string, of: string): Promise<boolean> {
  return (await git(top, ['merge-base', '--is-ancestor', ancestor, of])).ok;
}

/** How many commits each side has that the other lacks. */
export async function aheadBehind(top: string, base: string, head: string): Promise<{ ahead: number; behind: number }> {
  const counted = await git(top, ['rev-list', '--left-right', '--count', `${base}...${head}`]);
  const [behind, ahead] = counted.stdout.trim().split(/\s+/).map(Number);
  return { ahead: ahead || 0, behind: behind || 0 };
}

export interface MergePreview {
  /** The tree the merge would make; empty when git could not tell. */
  tree: string;
  conflicts: string[];
}

/**
 * What merging `head` into `base` would give, computed by git in memory: no index, file or ref
 * changes. `git merge-tree --write-tree` exits 1 on conflicts and lists the conflicted paths.
 */
export async function previewMerge(top: string, base: string, head: string): Promise<MergePreview> {
  const merged = await git(top, ['merge-tree', '--write-tree', '--name-only', '--no-messages', '-z', base, head]);
  if (merged.code !== 0 && merged.code !== 1) throw new Error(`git merge-tree failed: ${merged.stderr}`);
  const [tree = '', ...rest] = merged.stdout.split('\0');
  const conflicts = merged.code === 1 ? [...new Set(rest.filter((name) => name !== ''))] : [];
  return { tree, conflicts };
}

/** The paths whose content differs between two trees or commits. */
export async function pathsBetween(top: string, from: string, to: string): Promise<string[]> {
  const changed = await git(top, ['diff', '--name-only', '--no-renames', '-z', from, to, '--']);
  if (!changed.ok) throw new Error(`git diff failed: ${changed.stderr}`);
  return changed.stdout.split('\0').filter((name) => name !== '');
}

/** Where each branch is checked out: `git worktree list --porcelain`, as branch name → folder. */
export async function checkouts(top: string): Promise<Map<string, string>> {
  const listed = await git(top, ['worktree', 'list', '--porcelain', '-z']);
  const found = new Map<string, string>();
  let folder = '';
  for (const line of listed.stdout.split('\0')) {
    if (line.startsWith('worktree ')) folder = line.slice('worktree '.length);
    else if (line.startsWith('branch refs/heads/')) found.set(line.slice('branch refs/heads/'.length), folder);
  }
  return found;
}

const FALLBACK_IDENTITY = ['-c', 'user.name=Nimbrel', '-c', 'user.email=nimbrel@localhost'];

/** Options that make a commit under the repository's own identity when it has one, else Nimbrel's. */
export async function commitIdentity(folder: string): Promise<string[]> {
  const name = await git(folder, ['config', 'user.name']);
  const email = await git(folder, ['config', 'user.email']);
  return name.ok && email.ok && name.stdout.trim() && email.stdout.trim() ? [] : FALLBACK_IDENTITY;
}

/** Paths of a checkout with changes of their own: staged ones, and modified or untracked ones. */
export async function localChanges(folder: string): Promise<{ staged: string[]; unstaged: string[] }> {
  const status = await git(folder, [
    '--no-optional-locks',
    'status',
    '--porcelain=v1',
    '-z',
    '--untracked-files=all',
    '--no-renames',
  ]);
  if (!status.ok) throw new Error(`git status failed: ${status.stderr}`);
  const staged: string[] = [];
  const unstaged: string[] = [];
  for (const entry of status.stdout.split('\0')) {
    if (entry.length < 4) continue;
    const [index, tree, file] = [entry[0], entry[1], entry.slice(3)];
    if (index !== ' ' && index !== '?') staged.push(file);
    if (tree !== ' ') unstaged.push(file);
  }
  return { staged, unstaged };
}
