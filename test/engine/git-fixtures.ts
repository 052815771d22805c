/** Real git repositories for the engine's suites, and what a run must leave as it was in them. */
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd,
    encoding: 'utf8',
  });
}

/** A repository in `dir` with two commits, an ignore rule and optionally its own identity. */
export function makeRepository(
  dir: string,
  name: string,
  options: { identity?: string; commit?: boolean } = {},
): string {
  fs.mkdirSync(path.join(dir, name));
  const repo = fs.realpathSync(path.join(dir, name));
  git(repo, 'init', '--quiet', '--initial-branch=main');
  if (options.identity) {
    git(repo, 'config', 'user.name', options.identity);
    git(repo, 'config', 'user.email', `${options.identity.toLowerCase()}@example.com`);
  }
  if (options.commit === false) return repo;
  fs.writeFileSync(path.join(repo, 'README.md'), '# Product\n');
  fs.writeFileSync(path.join(repo, '.gitignore'), 'build/\n');
  git(repo, 'add', '.');
  git(repo, 'commit', '--quiet', '-m', 'first');
  fs.mkdirSync(path.join(repo, 'src'));
  fs.writeFileSync(path.join(repo, 'src', 'app.txt'), 'app\n');
  git(repo, 'add', '.');
  git(repo, 'commit', '--quiet', '-m', 'second');
  return repo;
}

/** Everything about the person's checkout that a run must leave alone. */
export function checkoutState(repo: string) {
  return {
    head: git(repo, 'rev-parse', 'HEAD'),
    branch: git(repo, 'symbolic-ref', 'HEAD'),
    status: git(repo, 'status', '--porcelain=v2', '--untracked-files=all'),
    staged: git(repo, 'diff', '--cached'),
    unstaged: git(repo, 'diff'),
    readme: fs.readFileSync(path.join(repo, 'README.md'), 'utf8'),
    files: fs.readdirSync(repo).sort(),
  };
}
