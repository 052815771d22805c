/** The `git` program, started through the engine's no-shell process runner. */
import fs from 'node:fs';
import { spawnProcess, type ProcessRunner } from '../process-runner.js';

export interface GitResult {
  /** Exit status 0. */
  ok: boolean;
  code: number | null;
  stdout: string;
  stderr: string;
}

/** Why git could not run at all (not installed, timed out): a text for the task's blocked reason. */
export class GitUnavailable extends Error {}

const DEFAULT_TIMEOUT_MS = 120_000;

/**
 * Settings that keep the repository's own programs out of the engine's git calls: hooks, the file
 * system monitor, external diff and text conversion are programs the repository (or an agent that
 * wrote into it) chose, and the engine runs git outside any sandbox.
 */
const SAFE_CONFIG = ['-c', 'core.hooksPath=/dev/null', '-c', 'core.fsmonitor=false', '-c', 'commit.gpgSign=false'];

/** The service's environment less every GIT_ variable, so that no outside setting picks the repository. */
function gitEnvironment(): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!name.startsWith('GIT_')) env[name] = value;
  }
  return { ...env, LC_ALL: 'C', GIT_TERMINAL_PROMPT: '0' };
}

function isFolder(file: string): boolean {
  try {
    return fs.statSync(file).isDirectory();
  } catch {
    return false;
  }
}

export interface GitOptions {
  timeoutMs?: number;
  runner?: ProcessRunner;
}

/** Runs `git <args>` in `cwd`; resolves with its status and output, or throws GitUnavailable. */
export async function git(cwd: string, args: readonly string[], options: GitOptions = {}): Promise<GitResult> {
  const runner = options.runner ?? spawnProcess;
  // A missing working folder would fail the spawn like a missing program.
  if (!isFolder(cwd)) throw new Error(`${cwd} is not a folder`);
  const outcome = await runner({
    command: 'git',
    args: [...SAFE_CONFIG, ...args],
    cwd,
    env: gitEnvironment(),
    sandbox: 'none',
    timeoutMs: options.timeoutMs ?? DEFAULT_TIMEOUT_MS,
  }).done;
  const { end } = outcome;
  if (end.kind === 'spawn_failed') {
    throw new GitUnavailable(
      end.message.includes('not found')
        ? 'git is not installed: install git so that runs can work in the repository'
        : `git could not be started: ${end.message}`,
    );
  }
  if (end.kind === 'timed_out') throw new GitUnavailable(`git ${args[0]} did not finish in time`);
  if (end.kind !== 'exited') throw new GitUnavailable(`git ${args[0]} was ended before it finished`);
  return { ok: end.code === 0, code: end.code, stdout: outcome.stdout, stderr: outcome.stderrTail.trim() };
}

/** Like `git`, but a non-zero status throws with git's own message. */
export async function gitOk(cwd: string, args: readonly string[], options: GitOptions = {}): Promise<string> {
  const result = await git(cwd, args, options);
  if (!result.ok) throw new Error(`git ${args[0]} failed: ${result.stderr || `exit status ${result.code}`}`);
  return result.stdout;
}
