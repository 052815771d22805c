/** Where a product's work happens: its git repository, a plain folder, or nowhere yet. */
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { git } from './git.js';

export type ProductPlace =
  | { kind: 'none' }
  | { kind: 'folder'; folder: string }
  | { kind: 'repository'; folder: string; top: string; head: string }
  | { kind: 'blocked'; reason: string };

/** The product's folder as a path: `asset_uri` as given, or the path of a `file:` URL. */
function folderOf(assetUri: string): string | { reason: string } {
  const uri = assetUri.trim();
  if (uri.startsWith('file:')) {
    try {
      return fileURLToPath(uri);
    } catch {
      return { reason: `The product's folder ${uri} is not a valid file URL.` };
    }
  }
  if (!path.isAbsolute(uri))
    return { reason: `The product's folder "${uri}" is not an absolute path; give its full path under Products.` };
  return uri;
}

/** A readable folder, resolved through links; or why it is not one. */
function readableFolder(folder: string): string | { reason: string } {
  let real: string;
  try {
    real = fs.realpathSync(folder);
    if (!fs.statSync(real).isDirectory()) return { reason: `The product's folder ${folder} is not a folder.` };
    fs.accessSync(real, fs.constants.R_OK | fs.constants.X_OK);
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    return code === 'ENOENT'
      ? { reason: `The product's folder ${folder} does not exist; correct it under Products.` }
      : { reason: `The product's folder ${folder} cannot be read (${code ?? 'unknown error'}).` };
  }
  return real;
}

/** Whether a `.git` entry sits in the folder or above it: only then is git needed to tell. */
function mayBeInRepository(folder: string): boolean {
  for (let current = folder; ; current = path.dirname(current)) {
    if (fs.existsSync(path.join(current, '.git'))) return true;
    if (path.dirname(current) === current) return false;
  }
}

/**
 * Finds where a product's runs work. An empty `asset_uri` names no folder; a folder inside a git
 * work tree is a repository (its top level and HEAD commit); any other readable folder is a plain
 * folder. A folder that is missing or unreadable, a repository without a commit, and a repository
 * that git cannot read are reasons to block the task.
 */
export async function locateProduct(assetUri: string | undefined): Promise<ProductPlace> {
  if (!assetUri || assetUri.trim() === '') return { kind: 'none' };
  const given = folderOf(assetUri);
  if (typeof given !== 'string') return { kind: 'blocked', ...given };
  const folder = readableFolder(given);
  if (typeof folder !== 'string') return { kind: 'blocked', ...folder };
  if (!mayBeInRepository(folder)) return { kind: 'folder', folder };
  // One call for both: the top level, then HEAD's commit (exit status 1 without one).
  const found = await git(folder, ['rev-parse', '--show-toplevel', '--verify', '--quiet', 'HEAD^{commit}']);
  const [top, head] = found.stdout.split('\n');
  if (!top) {
    if (/not a git repository/i.test(found.stderr)) return { kind: 'folder', folder };
    return { kind: 'blocked', reason: `git cannot use the repository at ${folder}: ${found.stderr}` };
  }
  const root = fs.realpathSync(top);
  if (!found.ok || !head) {
    return {
      kind: 'blocked',
      reason: `The repository at ${root} has no commit yet; make a first commit so that runs can branch from it.`,
    };
  }
  return { kind: 'repository', folder, top: root, head: head.trim() };
}

/** The product's folder resolved, when it is one that can be read; null otherwise (the CEO then plans without it). */
export function readableProductFolder(assetUri: string | undefined): string | null {
  if (!assetUri || assetUri.trim() === '') return null;
  const given = folderOf(assetUri);
  if (typeof given !== 'string') return null;
  const folder = readableFolder(given);
  return typeof folder === 'string' ? folder : null;
}
