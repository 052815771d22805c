/**
 * A new worktree made ready before its first attempt: the product's git-ignored files (such as
 * `.env`) copied from the person's checkout, then its set-up command run in it, under the sandbox,
 * with its output in the attempt's live log. Once per worktree: a worktree made again (after the
 * person asked for changes) is set up again.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { Product } from '../store/index.js';
import { adapterEnvironment } from './adapter-env.js';
import type { EngineContext } from './context.js';
import { git } from './repository/git.js';
import { NO_ACCESS } from './sandbox.js';
import type { Workplace } from './workplace.js';

const SETUP_TIMEOUT_MS = 30 * 60_000;
const REASON_LINES = 12;

/** The folder's identity: a worktree removed and made again is another folder. */
function folderStamp(folder: string): string {
  const stat = fs.statSync(folder);
  return `${stat.dev}:${stat.ino}:${stat.birthtimeMs}`;
}

/** Each listed file that the checkout holds, copied into the worktree; or why one cannot be. */
async function copyIgnoredFiles(top: string, worktree: string, files: readonly string[]): Promise<string | null> {
  for (const relative of files) {
    const source = path.join(top, relative);
    let stat: fs.Stats;
    try {
      stat = fs.lstatSync(source);
    } catch {
      continue; // Not in this checkout: nothing to copy.
    }
    if (!stat.isFile()) return `The product's copy file ${relative} is not a regular file in ${top}.`;
    // A file git tracks or would track is the branch's business: copying it would commit it.
    if (!(await git(top, ['check-ignore', '--quiet', '--', relative])).ok) {
      return `The product's copy file ${relative} is not ignored by git in ${top}; add it to .gitignore so that it is never committed.`;
    }
    const target = path.join(worktree, relative);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.copyFileSync(source, target);
    fs.chmodSync(target, stat.mode & 0o777);
  }
  return null;
}

function lastLines(text: string): string {
  return text.trimEnd().split('\n').slice(-REASON_LINES).join('\n');
}

async function runSetupCommand(
  ctx: EngineContext,
  taskId: string,
  command: readonly string[],
  worktree: string,
  logFile: string,
): Promise<string | null> {
  const [program, ...args] = command;
  // The runner lays the sandbox around it: the new worktree is all it may write.
  const start = { command: program, args, sandbox: { ...NO_ACCESS, writable: [worktree] } };
  const env = adapterEnvironment(
    process.env,
    ctx.workspace.hq,
    { NIMBREL_TASK_ID: taskId, NIMBREL_WORKDIR: worktree, NIMBREL_RESULT_FILE: '' },
    ctx.secrets,
  );
  const outcome = await ctx.runner({ ...start, cwd: worktree, env, timeoutMs: SETUP_TIMEOUT_MS, logFile }).done;
  const { end } = outcome;
  if (end.kind === 'exited' && end.code === 0) return null;
  const how =
    end.kind === 'exited'
      ? `exit status ${end.code}`
      : end.kind === 'timed_out'
        ? 'it did not finish in 30 minutes'
        : end.kind === 'spawn_failed'
          ? end.message
          : 'it was ended';
  const output = lastLines([outcome.stdout, outcome.stderrTail].filter((part) => part.trim()).join('\n'));
  return `The product's setup command ${command.join(' ')} failed (${how})${output ? `:\n${output}` : '.'}`;
}

/**
 * Sets up the attempt's worktree when it is new; resolves with why the task must be blocked, or
 * null. The live log of the set-up is kept beside the attempt's as `attempt-<n>.setup.log`.
 */
export async function setUpNewWorktree(
  ctx: EngineContext,
  taskId: string,
  product: Product | null,
  workplace: Workplace,
  logFile: string,
): Promise<string | null> {
  const command = product?.setup_command ?? [];
  const copies = product?.copy_files ?? [];
  if (!workplace.repository || (command.length === 0 && copies.length === 0)) return null;
  const worktree = workplace.workdir;
  const marker = path.join(path.dirname(worktree), 'setup.done');
  const stamp = folderStamp(worktree);
  if (fs.existsSync(marker) && fs.readFileSync(marker, 'utf8') === stamp) return null;
  const refused = await copyIgnoredFiles(workplace.repository.path, worktree, copies);
  if (refused) return refused;
  if (command.length > 0) {
    const failed = await runSetupCommand(ctx, taskId, command, worktree, logFile);
    if (failed) return failed;
    fs.renameSync(logFile, logFile.replace(/\.log$/, '.setup.log'));
  }
  fs.writeFileSync(marker, stamp, { mode: 0o600 });
  return null;
}
