/**
 * What `GET /api/tasks/<id>/changes` costs over HTTP for a branch that changed 1,000 files of a
 * 10,000-file repository, against `git diff --numstat <base> <branch>` of the same (the baseline,
 * started by this process with no HTTP around it). Rounds alternate which goes first.
 *
 *   node --import tsx bench/changes-bench.ts [--files 10000 --changed 1000 --rounds 15]
 */
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { branchRecords } from '../src/engine/repository/branch-records.ts';
import { reviewRecords } from '../src/engine/repository/review-records.ts';
import { openStore } from '../src/store/index.ts';
import { insertTask } from '../src/workspace/tasks/index.ts';
import { makeTempHq, startService } from '../test/helpers/service.ts';
import { median, option } from './support.ts';

const FILES = option('files', 10_000);
const CHANGED = option('changed', 1_000);
const ROUNDS = option('rounds', 15);

const run = promisify(execFile);

async function git(cwd: string, ...args: string[]): Promise<string> {
  const { stdout } = await run('git', ['-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], {
    cwd,
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

const fileOf = (repo: string, i: number) => path.join(repo, `dir-${Math.floor(i / 100)}`, `file-${i}.txt`);

/** The repository on main, and the task branch that changed `CHANGED` of its files. */
async function makeRepository(repo: string, branch: string): Promise<string> {
  fs.mkdirSync(repo, { recursive: true });
  await git(repo, 'init', '--quiet', '--initial-branch=main');
  for (let i = 0; i < FILES; i += 1) {
    if (i % 100 === 0) fs.mkdirSync(path.dirname(fileOf(repo, i)));
    fs.writeFileSync(fileOf(repo, i), `line ${i}\n`.repeat(5));
  }
  await git(repo, 'add', '--all');
  await git(repo, 'commit', '--quiet', '-m', 'files');
  const base = (await git(repo, 'rev-parse', 'HEAD')).trim();
  await git(repo, 'checkout', '--quiet', '-b', branch);
  for (let i = 0; i < CHANGED; i += 1) fs.appendFileSync(fileOf(repo, i * Math.floor(FILES / CHANGED)), 'changed\n');
  await git(repo, 'commit', '--quiet', '-am', 'work');
  await git(repo, 'checkout', '--quiet', 'main');
  return base;
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const started = process.hrtime.bigint();
  await work();
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function main(): Promise<void> {
  const hq = makeTempHq('nimbrel-changes-bench-');
  const repo = path.join(path.dirname(hq), 'repo');
  const store = openStore(hq);
  const task = insertTask(
    { hq, store },
    { title: 'Bench', description: '', product_id: null, assignee_employee_id: 'ceo' },
  );
  const branch = `nimbrel/${task.id}`;
  const base = await makeRepository(repo, branch);
  const top = fs.realpathSync(repo);
  branchRecords.put(store, { task_id: task.id, repository: top, branch, base, worktree: '' });
  reviewRecords.put(store, { task_id: task.id, base_branch: 'main', state: 'open', head: '', landed: '' });
  store.close();
  const service = await startService({ hq });
  try {
    const numstat: number[] = [];
    const changes: number[] = [];
    let listed = 0;
    for (let round = 0; round < ROUNDS; round += 1) {
      const baseline = async () => numstat.push(await timed(() => git(top, 'diff', '--numstat', base, branch)));
      const route = async () =>
        changes.push(
          await timed(async () => {
            const answer = await service.api.get(`/api/tasks/${task.id}/changes`);
            if (answer.status !== 200) throw new Error(answer.text);
            listed = (answer.body as { files: unknown[] }).files.length;
          }),
        );
      for (const step of round % 2 === 0 ? [baseline, route] : [route, baseline]) await step();
    }
    const spread = (values: number[]) => `(${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)} ms)`;
    console.log(`\nGET /changes, ${listed} of ${FILES} files changed, median of ${ROUNDS} rounds`);
    console.log(`git diff --numstat (baseline)  ${median(numstat).toFixed(1)} ms ${spread(numstat)}`);
    console.log(`GET /api/tasks/<id>/changes    ${median(changes).toFixed(1)} ms ${spread(changes)}`);
    console.log(`ratio                          ${(median(changes) / median(numstat)).toFixed(2)} (goal <= 1.50)`);
  } finally {
    await service.stop();
    fs.rmSync(path.dirname(hq), { recursive: true, force: true });
  }
}

await main();
