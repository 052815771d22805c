/**
 * What the engine's preparation of a run in a repository costs (finding the repository, checking
 * the branch, adding the worktree) against a plain `git worktree add` of the same repository,
 * which is the baseline: rounds alternate between the two, over a repository of 10,000 files.
 */
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { openStore } from '../src/store/index.ts';
import { prepareWorkplace } from '../src/engine/workplace.ts';
import { median } from './support.ts';

const run = promisify(execFile);

async function git(cwd: string, ...args: string[]): Promise<void> {
  await run('git', ['-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], {
    cwd,
    maxBuffer: 64 * 1024 * 1024,
  });
}

async function makeRepository(repo: string, files: number): Promise<void> {
  fs.mkdirSync(repo, { recursive: true });
  await git(repo, 'init', '--quiet', '--initial-branch=main');
  for (let i = 0; i < files; i += 1) {
    const folder = path.join(repo, `dir-${Math.floor(i / 100)}`);
    if (i % 100 === 0) fs.mkdirSync(folder);
    fs.writeFileSync(path.join(folder, `file-${i}.txt`), `line ${i}\n`.repeat(5));
  }
  await git(repo, 'add', '--all');
  await git(repo, 'commit', '--quiet', '-m', 'files');
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const started = process.hrtime.bigint();
  await work();
  return Number(process.hrtime.bigint() - started) / 1e6;
}

export async function worktreePreparation(files = 10_000, rounds = 11): Promise<void> {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-worktree-bench-')));
  const repo = path.join(dir, 'repo');
  const hq = path.join(dir, 'hq');
  try {
    await makeRepository(repo, files);
    const store = openStore(hq);
    const plain: number[] = [];
    const engine: number[] = [];
    for (let round = 0; round < rounds; round += 1) {
      const folder = path.join(dir, `plain-${round}`);
      const fresh = path.join(hq, 'work', `bench-${round}`, 'attempt-1');
      fs.mkdirSync(fresh, { recursive: true });
      const plainAdd = async () =>
        plain.push(await timed(() => git(repo, 'worktree', 'add', '--quiet', '-b', `plain-${round}`, folder, 'HEAD')));
      const enginePreparation = async () =>
        engine.push(await timed(() => prepareWorkplace(store, hq, `bench-${round}`, repo, fresh)));
      // Each goes first in every other round, so that neither gains from a warmer cache.
      const order = round % 2 === 0 ? [plainAdd, enginePreparation] : [enginePreparation, plainAdd];
      for (const step of order) await step();
    }
    store.close();
    const ratio = median(engine) / median(plain);
    console.log(`\nworktree preparation, ${files} files, median of ${rounds} rounds`);
    const spread = (values: number[]) => `(${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)} ms)`;
    console.log(`plain git worktree add (baseline)  ${median(plain).toFixed(1)} ms ${spread(plain)}`);
    console.log(`engine preparation                 ${median(engine).toFixed(1)} ms ${spread(engine)}`);
    console.log(`ratio                              ${ratio.toFixed(2)} (goal <= 1.20)`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
