#!/usr/bin/env node
// A stand-in agent that does to its task's worktree what careless or hostile agents do, with the
// real git program, then answers like any adapter on standard output. --behave chooses:
//   switch-to-main  checks out the person's main in the worktree and edits a file there
//   detach          detaches HEAD, commits an edit there, and leaves a second edit uncommitted
//   delete-worktree deletes its whole worktree folder
//   index-lock      edits a file and leaves git's index.lock behind, as a git killed mid-write does
//   big-file        writes a small file and one over 50 MiB
// --cost=USD is the cost it reports.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const flag = (name, fallback = '') => {
  const found = process.argv.find((arg) => arg.startsWith(`--${name}=`));
  return found ? found.slice(name.length + 3) : fallback;
};
const workdir = process.env.NIMBREL_WORKDIR;
const taskId = process.env.NIMBREL_TASK_ID;
const git = (...args) =>
  execFileSync('git', ['-c', 'user.name=Agent', '-c', 'user.email=agent@example.com', ...args], {
    cwd: workdir,
    encoding: 'utf8',
  });
const write = (name, text) => fs.writeFileSync(path.join(workdir, name), text);

switch (flag('behave')) {
  case 'switch-to-main':
    git('checkout', '--quiet', '--ignore-other-worktrees', 'main');
    write('agent.txt', `made on main by ${taskId}\n`);
    break;
  case 'detach':
    git('checkout', '--quiet', '--detach');
    write('committed.txt', 'committed on a detached HEAD\n');
    git('add', 'committed.txt');
    git('commit', '--quiet', '-m', 'agent commit on a detached HEAD');
    write('uncommitted.txt', 'left uncommitted\n');
    break;
  case 'delete-worktree':
    process.chdir('/');
    fs.rmSync(workdir, { recursive: true, force: true });
    break;
  case 'index-lock':
    write('agent.txt', `work of ${taskId}\n`);
    fs.writeFileSync(path.resolve(workdir, git('rev-parse', '--git-path', 'index.lock').trim()), '');
    break;
  case 'big-file': {
    write('small.txt', 'small\n');
    const big = path.join(workdir, 'big.bin');
    fs.writeFileSync(big, '');
    fs.truncateSync(big, 51 * 1024 * 1024);
    break;
  }
  default:
    throw new Error(`unknown --behave=${flag('behave')}`);
}
process.stdout.write(
  `${JSON.stringify({ summary: `Agent ${flag('behave')} on ${taskId}`, cost_usd: Number(flag('cost', '0')), files: ['agent.txt'] })}\n`,
);
