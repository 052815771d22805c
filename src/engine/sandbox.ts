import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { findOnPath } from './program-path.js';

/** What every adapter process runs in, as the snapshot's `runtime.sandbox` shows it. */
export interface SandboxState {
  kind: 'bubblewrap' | 'none';
  reason: string;
}

/** The HQ folders an adapter sees empty: the token lives in `runtime/`, the database in `state/`. */
const HIDDEN_FOLDERS = ['runtime', 'state'];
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

/** Looked up at each start: a folder made after the service started is hidden too. */
function hiddenFolders(hq: string): string[] {
  const found: string[] = [];
  for (const folder of HIDDEN_FOLDERS) {
    try {
      found.push(fs.realpathSync(path.join(hq, folder)));
    } catch {
      // A folder that does not exist holds nothing to hide.
    }
  }
  return found;
}

/**
 * bubblewrap's arguments around a command: the file system as the user sees it (devices
 * included), the HQ's private folders replaced by empty ones, its own PID namespace with a fresh
 * /proc (so no other process's files show through), and death with the service's child, so that
 * nothing the command starts, even after `setsid`, outlives it. Network and HOME stay.
 */
function bubblewrapArgs(hidden: string[], cwd: string, readOnly: readonly string[] = []): string[] {
  return [
    '--dev-bind',
    '/',
    '/',
    '--proc',
    '/proc',
    ...hidden.flatMap((folder) => ['--tmpfs', folder]),
    ...readOnly.flatMap((folder) => ['--ro-bind', folder, folder]),
    '--unshare-pid',
    '--die-with-parent',
    '--chdir',
    cwd,
    '--',
  ];
}

function firstLine(text: string): string {
  return text.trim().split('\n')[0]?.trim() ?? '';
}

/** Starts bubblewrap once with the real arguments, so that a machine without namespaces is found out now. */
function probe(program: string, hidden: string[]): SandboxState {
  const result = spawnSync(program, [...bubblewrapArgs(hidden, '/'), '/bin/true'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    timeout: PROBE_TIMEOUT_MS,
    encoding: 'utf8',
  });
  if (result.status === 0) return { kind: 'bubblewrap', reason: `${program} hides runtime/ and state/ from adapters` };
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
  const state = probe(program, hiddenFolders(hq));
  current = { state, program: state.kind === 'bubblewrap' ? program : null, hq };
  return state;
}

export function sandboxState(): SandboxState {
  return current.state;
}

/** Whether adapter processes run inside the sandbox; a preset may allow more when they do. */
export function runsSandboxed(): boolean {
  return current.program !== null;
}

/** The program and arguments that start `program` inside the sandbox, or as it is without one. */
export function sandboxed(
  program: string,
  args: string[],
  cwd: string,
  readOnly: readonly string[] = [],
): { command: string; args: string[] } {
  if (!current.program) return { command: program, args };
  const hidden = hiddenFolders(current.hq);
  return { command: current.program, args: [...bubblewrapArgs(hidden, cwd, readOnly), program, ...args] };
}
