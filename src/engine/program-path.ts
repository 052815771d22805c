import fs from 'node:fs';
import path from 'node:path';

function isExecutableFile(candidate: string): boolean {
  try {
    fs.accessSync(candidate, fs.constants.X_OK);
    return fs.statSync(candidate).isFile();
  } catch {
    return false;
  }
}

/** Where a program would be found: a path with a slash as given, else the first PATH match. */
export function findOnPath(command: string, envPath = process.env.PATH ?? ''): string | null {
  if (command.includes('/')) return isExecutableFile(command) ? path.resolve(command) : null;
  for (const dir of envPath.split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, command);
    if (isExecutableFile(candidate)) return candidate;
  }
  return null;
}

/**
 * The program a command names, or the system's error code for why it cannot run: EACCES for a
 * path that exists but is no executable file, ENOENT otherwise.
 */
export function resolveProgram(command: string, envPath: string): { program: string } | { code: 'ENOENT' | 'EACCES' } {
  const program = findOnPath(command, envPath);
  if (program) return { program };
  return { code: command.includes('/') && fs.existsSync(command) ? 'EACCES' : 'ENOENT' };
}
