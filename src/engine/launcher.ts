import { spawn, type ChildProcess } from 'node:child_process';
import { EventEmitter } from 'node:events';
import type { Socket } from 'node:net';

/**
 * The launcher: a small long-lived Node.js process that forks the adapters, so that the service's
 * own loop never forks. A fork copies the parent's page tables and holds the parent's loop while it
 * does: tens of milliseconds for a service of 150 MiB, for every run and check. The launcher's heap
 * is small, and its loop holds nobody else's requests. It hands each child's output pipes back over
 * its IPC channel, and ends itself (and so every sandbox, which dies with its parent) when the
 * service goes.
 */
const LAUNCHER_SOURCE = `
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const CLOSE_ON_EXEC = 0o2000000;
const channel = Number(process.env.NODE_CHANNEL_FD);
// Descriptors inherited from whoever started the service carry no close-on-exec flag, so every
// child would get them. Node's own are all close-on-exec: closing the rest leaves a child 0, 1, 2.
function closeInherited() {
  for (const name of fs.readdirSync('/proc/self/fd')) {
    const fd = Number(name);
    if (fd < 3 || fd === channel) continue;
    try {
      const flags = /^flags:\\s*([0-7]+)/m.exec(fs.readFileSync('/proc/self/fdinfo/' + fd, 'utf8'));
      if (flags && (parseInt(flags[1], 8) & CLOSE_ON_EXEC) === 0) fs.closeSync(fd);
    } catch {}
  }
}
try { closeInherited(); } catch {}
process.on('disconnect', () => process.exit(0));
const tell = (message, handle) => { if (process.connected) process.send(message, handle); };
process.on('message', (m) => {
  let child;
  try {
    closeInherited();
    child = spawn(m.command, m.args, { cwd: m.cwd, env: m.env, detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
  } catch (error) {
    return tell({ id: m.id, error: { code: error.code, message: error.message } });
  }
  child.on('error', (error) => tell({ id: m.id, error: { code: error.code, message: error.message } }));
  if (!child.pid) return;
  // Not a byte may be read here: the pipes go to the service whole.
  child.stdout._handle.readStop();
  child.stderr._handle.readStop();
  child.stdin.on('error', () => {});
  child.stdin.end(m.stdin);
  tell({ id: m.id, pid: child.pid, stream: 'stdout' }, child.stdout);
  tell({ id: m.id, stream: 'stderr' }, child.stderr);
  child.on('exit', (code, signal) => tell({ id: m.id, exit: { code, signal } }));
});
`;

export interface LaunchRequest {
  command: string;
  args: string[];
  cwd: string;
  env: NodeJS.ProcessEnv;
  stdin: string;
}

interface LauncherMessage {
  id: number;
  pid?: number;
  stream?: 'stdout' | 'stderr';
  exit?: { code: number | null; signal: NodeJS.Signals | null };
  error?: { code?: string; message: string };
}

/**
 * A child started through the launcher, as far as the service sees it: `pid` once known, then the
 * `stdout` and `stderr` sockets, then `exit`; or `error` when it could not be started, and `lost`
 * when the launcher itself went away.
 */
export class LaunchedChild extends EventEmitter {
  pid: number | undefined;
}

let launcher: ChildProcess | undefined;
let nextId = 1;
const children = new Map<number, LaunchedChild>();

function deliver(message: LauncherMessage, handle: unknown): void {
  const child = children.get(message.id);
  if (!child) {
    (handle as Socket | undefined)?.destroy();
    return;
  }
  if (message.pid) {
    child.pid = message.pid;
    child.emit('pid', message.pid);
  }
  if (message.stream) child.emit(message.stream, handle as Socket);
  if (message.error) {
    children.delete(message.id);
    child.emit('error', message.error);
  }
  if (message.exit) {
    children.delete(message.id);
    child.emit('exit', message.exit.code, message.exit.signal);
  }
}

function startLauncher(): ChildProcess {
  const started = spawn(process.execPath, ['-e', LAUNCHER_SOURCE], { stdio: ['ignore', 'ignore', 'inherit', 'ipc'] });
  started.on('message', (message, handle) => deliver(message as LauncherMessage, handle));
  started.on('exit', () => {
    if (launcher === started) launcher = undefined;
    for (const child of children.values()) child.emit('lost');
    children.clear();
  });
  started.on('error', () => undefined);
  // Neither the launcher nor its channel keeps the service alive.
  started.unref();
  started.channel?.unref();
  return started;
}

/** Asks the launcher (started on first use) to start a program. */
export function launch(request: LaunchRequest): LaunchedChild {
  launcher ??= startLauncher();
  const id = nextId++;
  const child = new LaunchedChild();
  children.set(id, child);
  launcher.send({ id, ...request });
  return child;
}
