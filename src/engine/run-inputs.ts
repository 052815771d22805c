/** The reference material of a task's idea, as the request's `inputs` lists it. */
import fs from 'node:fs';
import path from 'node:path';
import type { Task } from '../store/index.js';

export interface RunInput {
  name: string;
  path: string;
}

const UPLOAD_PREFIX = /^uploads\/[^/]+\//;

/**
 * One entry per uploaded file (its stored copy under the HQ's `uploads/`, by absolute path; a
 * copy that is gone is left out) and one per named directory, by the path as it was given.
 */
export function runInputs(hq: string, task: Pick<Task, 'uploads' | 'attachments'>): RunInput[] {
  const root = path.resolve(hq);
  const uploads = (task.uploads ?? []).flatMap((upload) => {
    const file = path.join(root, upload);
    if (!UPLOAD_PREFIX.test(upload) || !file.startsWith(path.join(root, 'uploads') + path.sep)) return [];
    try {
      if (!fs.lstatSync(file).isFile()) return [];
    } catch {
      return [];
    }
    return [{ name: upload.replace(UPLOAD_PREFIX, ''), path: file }];
  });
  const directories = (task.attachments ?? [])
    .filter((entry) => entry.trim() !== '')
    .map((entry) => ({ name: path.basename(entry.replace(/[\\/]+$/, '')) || entry, path: entry }));
  return [...uploads, ...directories];
}
