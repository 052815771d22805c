import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { findOnPath } from './program-path.js';
import { guardedHomeEntries, toolCacheBinds } from './sandbox-home.js';
import { existingReal, isInside } from './sandbox-paths.js';

/** What every adapter process runs in, as the snapshot's `runtime.sandbox` shows it. */
export interface SandboxState {
  kind: 'bubblewrap' | 'none';
  reason: string;
}

/**
 * What one sandboxed process may see and write beyond the read-only machine. Paths that do not
 * exist are left out. The HQ and `/tmp` are hidden; everything else is read-only.
 */
export interface SandboxRules {
  /** Shown read-only even inside the hidden HQ or `/tmp`: the request, the inputs, the product's repository. */
  visible: string[];
  /** The process's own work: its work folder, its result folder, the git data of its own branch. */
  writable: string[];
  /** Outside the HQ and shared with the person: the agent's state folders, a custom adapter's `writable_paths`. */
  shared: string[];
  /** Read-only even inside a writable path: the person's checkout, the repository's config, hooks and info. */
  guarded: string[];
}

export const NO_ACCESS: SandboxRules = { visible: [], writable: [], shared: [], guarded: [] };

const PROBE_TIMEOUT_MS = 5000;

interface Sandbox {
  state: SandboxState;
  program: string | null;
  hq: string;
}

let current: Sandbox = {
  state: { kind: 'none', reason: 'the sandbox has not been set up for an HQ' },
  program: null,
  hq: '',
};

const ALLOWS =
  'adapters see the machine read-only and the HQ hidden; they may write only their own work folder ' +
  "and result folder, git's data for their own task branch, a private /tmp, their agent's own state " +
  "folders and an adapter's writable_paths; tool caches (~/.cache, ~/.npm) are the HQ's own; shell " +
  "start-up files, .gitconfig, .ssh and the repository's config, hooks and info stay read-only";

const bind = (flag: string, folders: string[]) => folders.flatMap((folder) => [flag, folder, folder]);

/**
 * bubblewrap's arguments around a command. Later mounts cover earlier ones, so the order is the
 * policy: a read-only root with minimal devices, a fresh /proc and an empty private /tmp; the
 * HQ replaced by an empty folder; then what the rules show, what they share and what they give
 * the run, each time with the guarded paths laid back read-only over anything writable. Its own
 * PID namespace and death with the service's child mean nothing it starts outlives it.
 */
export function bubblewrapArgs(hq: string, rules: SandboxRules, cwd: string, env: NodeJS.ProcessEnv): string[] {
  const home = env.HOME ? existingReal(env.HOME) : null;
  const hiddenHq = existingReal(hq);
  const visible = rules.visible.flatMap(existingOrNone);
  // Stored paths are checked when saved; one that has come to hold the HQ or the home's
  // start-up files since (a link moved) is still left out.
  const kept = [...(hiddenHq ? [hiddenHq] : []), ...(home ? guardedHomeEntries(home) : [])];
  const shared = rules.shared
    .flatMap(existingOrNone)
    .filter((folder) => !kept.some((entry) => isInside(folder, entry) || isInside(entry, folder)));
  const writable = rules.writable.flatMap(existingOrNone);
  const caches = home && hiddenHq ? toolCacheBinds(hiddenHq, home) : [];
  const guarded = rules.guarded.flatMap(existingOrNone);
  const openedBy = (writableSoFar: string[]) =>
    guarded.filter((file) => writableSoFar.some((folder) => isInside(file, folder)));
  return [
    '--ro-bind',
    '/',
    '/',
    '--dev',
    '/dev',
    '--proc',
    '/proc',
    '--tmpfs',
    '/tmp',
    ...(hiddenHq ? ['--tmpfs', hiddenHq] : []),
    ...bind('--ro-bind', visible),
    ...bind('--bind', shared),
    ...caches.flatMap(({ source, target }) => ['--bind', source, target]),
    ...bind('--ro-bind', openedBy(shared)),
    ...bind('--bind', writable),
    ...bind('--ro-bind', openedBy(writable)),
    '--unshare-pid',
    '--die-with-parent',
    '--chdir',
    cwd,
    '--',
  ];
}

function existingOrNone(file: string): string[] {
  const real = existingReal(file);
  return real ? [real] : [];
}

function firstLine(text: string): string {
  return text.trim().split('\n')[0]?.trim() ?? '';
}

/** Starts bubblewrap once with the real arguments, so that a machine without namespaces is found out now. */
function probe(program: string, hq: string): SandboxState {
  const result = spawnSync(program, [...bubblewrapArgs(hq, NO_ACCESS, '/', process.env), '/bin/true'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    timeout: PROBE_TIMEOUT_MS,
    encoding: 'utf8',
  });
  if (result.status === 0) return { kind: 'bubblewrap', reason: `${program}: ${ALLOWS}` };
  const why = result.error?.message ?? (firstLine(result.stderr) || `it exited with status ${result.status}`);
  return { kind: 'none', reason: `bubblewrap cannot make a sandbox here, so adapters run unsandboxed: ${why}` };
}

/**
 * Sets up the sandbox for the adapters of one HQ, once at the service's start (a single short
 * probe). `NIMBREL_BWRAP` names another bubblewrap program; where none works, adapters run
 * unsandboxed and the state says why.
 */
export function setUpSandbox(hq: string, env: NodeJS.ProcessEnv = process.env): SandboxState {
  const program = findOnPath(env.NIMBREL_BWRAP || 'bwrap', env.PATH ?? '');
  if (!program) {
    const state: SandboxState = {
      kind: 'none',
      reason: 'bubblewrap (bwrap) is not installed, so adapters run unsandboxed',
    };
    current = { state, program: null, hq };
    return state;
  }
  const state = probe(program, hq);
  current = { state, program: state.kind === 'bubblewrap' ? program : null, hq: path.resolve(hq) };
  return state;
}

export function sandboxState(): SandboxState {
  return current.state;
}

/** Whether adapter processes run inside the sandbox; a preset may allow more when they do. */
export function runsSandboxed(): boolean {
  return current.program !== null;
}

/**
 * The program and arguments that start `program` inside the sandbox under `rules`, or as it is
 * without one. The program and the files its arguments name are always shown (read-only),
 * wherever they lie; a working folder the rules hide is replaced by `/`, where every program can
 * start.
 */
export function sandboxed(
  program: string,
  args: string[],
  cwd: string,
  rules: SandboxRules,
  env: NodeJS.ProcessEnv,
): { command: string; args: string[] } {
  if (!current.program) return { command: program, args };
  const shown = [...rules.visible, ...rules.writable, ...rules.shared];
  const inside = shown.some((folder) => isInside(cwd, folder)) || !hiddenByDefault(cwd, current.hq);
  const start = inside ? cwd : '/';
  const shownProgram = {
    ...rules,
    visible: [...rules.visible, program, ...scriptsNamed(args, current.hq), ...serviceFolders(current.hq)],
  };
  return {
    command: current.program,
    args: [...bubblewrapArgs(current.hq, shownProgram, start, env), program, ...args],
  };
}

/**
 * Files the command line names by absolute path, such as the script an interpreter runs: part of
 * the program, so shown read-only even where the private /tmp would cover them. Nothing of the HQ.
 */
function scriptsNamed(args: readonly string[], hq: string): string[] {
  const realHq = existingReal(hq) ?? hq;
  return args.filter((arg) => {
    if (!path.isAbsolute(arg) || isInside(arg, hq)) return false;
    const real = existingReal(arg);
    return real !== null && !isInside(real, realHq) && fs.statSync(real).isFile();
  });
}

/**
 * The Node.js that runs the service and the service's own code folder: no secret of the person's,
 * and what a preset's stand-in or an adapter written in Node.js may need even where they lie
 * under /tmp, which the private /tmp would cover. Never a folder that holds the HQ.
 */
function serviceFolders(hq: string): string[] {
  const realHq = existingReal(hq) ?? hq;
  const folders = [path.resolve(process.execPath, '..', '..'), codeFolder()];
  return folders.filter((folder) => !isInside(realHq, existingReal(folder) ?? folder));
}

let codeRoot: string | undefined;

/** The nearest folder above this module that holds a package.json: the checkout or the installed copy. */
function codeFolder(): string {
  codeRoot ??= findCodeFolder();
  return codeRoot;
}

function findCodeFolder(): string {
  const here = path.dirname(fileURLToPath(import.meta.url));
  for (let folder = here; ; folder = path.dirname(folder)) {
    if (fs.existsSync(path.join(folder, 'package.json'))) return folder;
    if (path.dirname(folder) === folder) return here;
  }
}

function hiddenByDefault(folder: string, hq: string): boolean {
  return isInside(folder, '/tmp') || isInside(folder, hq) || isInside(folder, existingReal(hq) ?? hq);
}
