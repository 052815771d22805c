/** A custom adapter's `writable_paths`: absolute folders outside the HQ that its runs may write. */
import fs from 'node:fs';
import path from 'node:path';
import { invalid } from '../errors.js';
import { guardedHomeEntries } from '../engine/sandbox-home.js';
import { isInside } from '../engine/sandbox-paths.js';
import { textList } from './validate.js';

const MAX_WRITABLE_PATHS = 32;

/** The path with its links resolved as far as it exists, so a link into the HQ is seen for what it is. */
function resolvedAsFarAsItExists(file: string): string {
  let existing = file;
  const rest: string[] = [];
  while (!fs.existsSync(existing) && path.dirname(existing) !== existing) {
    rest.unshift(path.basename(existing));
    existing = path.dirname(existing);
  }
  try {
    return path.join(fs.realpathSync(existing), ...rest);
  } catch {
    return file;
  }
}

function checkedPath(entry: string, index: number, hqRoots: string[]): string {
  const field = `writable_paths[${index}]`;
  if (!path.isAbsolute(entry)) throw invalid(`${field} must be an absolute path; "${entry}" is not.`);
  const normal = path.resolve(entry);
  for (const candidate of [normal, resolvedAsFarAsItExists(normal)]) {
    for (const hq of hqRoots) {
      if (isInside(candidate, hq)) {
        throw invalid(
          `${field} (${entry}) lies inside the HQ, which adapters never write; choose a folder outside it.`,
        );
      }
      if (isInside(hq, candidate)) {
        throw invalid(`${field} (${entry}) holds the HQ, which adapters never write; choose a folder beside it.`);
      }
    }
  }
  const home = process.env.HOME;
  const guarded = home ? guardedHomeEntries(path.resolve(home)).find((entry) => isInside(entry, normal)) : undefined;
  if (guarded) {
    throw invalid(
      `${field} (${entry}) holds ${guarded}, which adapters never write; choose a folder of the tool's own.`,
    );
  }
  return normal;
}

/** The list as stored: absolute, normalised, each once; a path inside (or around) the HQ is refused. */
export function writablePaths(value: unknown, hq: string): string[] {
  const list = textList(value, 'writable_paths', { max: MAX_WRITABLE_PATHS });
  const hqRoots = [path.resolve(hq), resolvedAsFarAsItExists(path.resolve(hq))];
  return [...new Set(list.map((entry, index) => checkedPath(entry.trim(), index, hqRoots)))];
}
