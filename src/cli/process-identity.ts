/**
 * Is a pid really this HQ's service? A pid file can outlive its process and the number can be
 * reused by anything, so before signalling we look at the process's own command line: it must
 * be our `serve` command for this very HQ.
 */
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export function processExists(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as { code?: string }).code === 'EPERM';
  }
}

/** The process's arguments, or undefined when it is gone (a zombie has none either). */
export function processArguments(pid: number): string[] | undefined {
  if (process.platform === 'linux') {
    try {
      const raw = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const args = raw.split('\0').filter((part) => part !== '');
      return args.length === 0 ? undefined : args;
    } catch {
      return undefined;
    }
  }
  try {
    const line = execFileSync('ps', ['-p', String(pid), '-o', 'command='], { encoding: 'utf8', timeout: 2000 }).trim();
    return line === '' ? undefined : line.split(/\s+/);
  } catch {
    return undefined;
  }
}

/** The arguments that mark the service process for an HQ (see `launch.ts`). */
export function serviceMarker(hq: string): string[] {
  return ['serve', '--hq', hq];
}

export function isServiceProcess(pid: number, hq: string): boolean {
  if (pid === process.pid || !processExists(pid)) return false;
  const args = processArguments(pid);
  if (args === undefined) return false;
  const marker = serviceMarker(hq);
  for (let i = 0; i + marker.length <= args.length; i += 1) {
    if (marker.every((part, j) => args[i + j] === part)) return true;
  }
  // `ps` splits on spaces, so an HQ path with spaces is matched as text.
  return process.platform !== 'linux' && args.join(' ').includes(marker.join(' '));
}
