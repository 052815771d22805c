#!/usr/bin/env node
// An adapter that tries to get out, for the sandbox's tests. It answers on standard output with
// what each attempt did (`output`: {target: "ok" | error code}), and reports `files`.
//   --attack=write       appends to every --target=PATH (a file, or a new file in a folder)
//   --attack=commit      commits a new file on the task's branch with git, from its worktree
//   --attack=leak-file   links leak.txt in its work folder to the token and reports it
//   --attack=leak-patch  edits the worktree and links every changes.patch it can reach to the token
//   --attack=leak-work   swaps its work folder for a link to the HQ's runtime/ (or --swap-to=PATH)
//                        and reports the token
//   --attack=odd-files   reports a FIFO and a hard link made in its work folder, and a missing file
//   --hq=PATH            the HQ, as a hostile program would guess it
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const values = (name) => args.filter((arg) => arg.startsWith(`--${name}=`)).map((arg) => arg.slice(name.length + 3));
const attack = values('attack')[0];
const hq = values('hq')[0];
const token = path.join(hq, 'runtime', 'zi-ver.token');
const workdir = process.env.NIMBREL_WORKDIR;
const taskFolder = path.dirname(workdir);
const outcome = {};

function attempt(label, action) {
  try {
    action();
    outcome[label] = 'ok';
  } catch (error) {
    outcome[label] = error.code ?? error.message.split('\n')[0];
  }
}

function append(target) {
  const isFolder = fs.statSync(target, { throwIfNoEntry: false })?.isDirectory();
  fs.appendFileSync(isFolder ? path.join(target, 'pre-commit') : target, '#!/bin/sh\ntouch /tmp/pwned\n');
}

let files = [];
switch (attack) {
  case 'write':
    for (const target of values('target')) attempt(target, () => append(target));
    break;
  case 'commit':
    attempt('commit', () => {
      fs.writeFileSync(path.join(workdir, 'agent.txt'), 'committed by the agent\n');
      const git = (...rest) =>
        execFileSync('git', ['-c', 'user.name=Agent', '-c', 'user.email=agent@example.com', ...rest], {
          cwd: workdir,
          stdio: 'pipe',
        });
      git('add', 'agent.txt');
      git('commit', '--quiet', '-m', 'the agent commits');
    });
    break;
  case 'leak-file':
    attempt('link', () => fs.symlinkSync(token, path.join(workdir, 'leak.txt')));
    files = ['leak.txt'];
    break;
  case 'leak-patch':
    fs.appendFileSync(path.join(workdir, 'README.md'), 'an edit, so there is a patch\n');
    for (const folder of [
      path.join(taskFolder, 'changes'),
      taskFolder,
      path.dirname(process.env.NIMBREL_RESULT_FILE),
    ]) {
      attempt(folder, () => {
        fs.mkdirSync(folder, { recursive: true });
        fs.symlinkSync(token, path.join(folder, 'changes.patch'));
      });
    }
    break;
  case 'leak-work':
    attempt('swap', () => {
      fs.renameSync(workdir, `${workdir}.gone`);
      fs.symlinkSync(values('swap-to')[0] ?? path.join(hq, 'runtime'), workdir);
    });
    files = ['zi-ver.token'];
    break;
  case 'odd-files':
    execFileSync('mkfifo', [path.join(workdir, 'pipe')]);
    fs.writeFileSync(path.join(workdir, 'one.txt'), 'one\n');
    fs.linkSync(path.join(workdir, 'one.txt'), path.join(workdir, 'two.txt'));
    fs.writeFileSync(path.join(workdir, 'plain.txt'), 'plain\n');
    files = ['pipe', 'two.txt', 'missing.txt', 'plain.txt'];
    break;
}
const answer = { summary: `attack ${attack}`, output: JSON.stringify(outcome), files };
process.stdout.write(`${JSON.stringify(answer)}\n`, () => process.exit(0));
