/** A product's worktree set-up fields, checked: the set-up command's argv and the files to copy. */
import path from 'node:path';
import { invalid } from '../errors.js';
import { textList } from './validate.js';

const MAX_ITEMS = 64;

/** `setup_command`: a program and its arguments, run without a shell; an empty list runs none. */
export function setupCommand(value: unknown): string[] {
  const argv = textList(value, 'setup_command', { max: MAX_ITEMS });
  if (argv.length > 0 && argv[0].trim() === '') throw invalid('setup_command must start with the program to run.');
  return argv;
}

/** `copy_files`: paths inside the checkout, each relative and never leaving it. */
export function copyFiles(value: unknown): string[] {
  const files = textList(value, 'copy_files', { max: MAX_ITEMS })
    .map((file) => file.trim())
    .filter(Boolean);
  for (const file of files) {
    const normal = path.posix.normalize(file);
    if (path.posix.isAbsolute(file) || normal === '..' || normal.startsWith('../') || normal === '.') {
      throw invalid(`copy_files: ${file} must be a path inside the product's checkout, such as .env.`);
    }
  }
  return files;
}
