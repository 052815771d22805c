import { readFileSync } from 'node:fs';

/**
 * The start time of a process as the kernel records it (clock ticks since boot), which tells a
 * process apart from a later one that was given the same number. Null where /proc is absent.
 */
export function processStartTime(pid: number | undefined): string | null {
  if (!pid) return null;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses; the fields after its last ")" are fixed.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return fields[19] ?? null;
  } catch {
    return null;
  }
}

/**
 * Ends the process group of an adapter started by an earlier life of the service, but only when
 * its leader is still the very process that was started (same start time), never a stranger that
 * inherited the number.
 */
export function killOrphanGroup(pid: number | null, pidStart: string | null): boolean {
  if (!pid || !pidStart || processStartTime(pid) !== pidStart) return false;
  try {
    process.kill(-pid, 'SIGKILL');
    return true;
  } catch {
    return false;
  }
}
