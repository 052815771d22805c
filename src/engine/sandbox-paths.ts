import fs from 'node:fs';
import path from 'node:path';

/** The real path of something that exists, or null: bubblewrap binds real paths only. */
export function existingReal(file: string): string | null {
  try {
    return fs.realpathSync(file);
  } catch {
    return null;
  }
}

/** Whether `file` is `folder` or lies below it (both absolute and normalised). */
export function isInside(file: string, folder: string): boolean {
  const relative = path.relative(folder, file);
  return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}
