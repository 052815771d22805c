/**
 * The files an adapter reported, copied beside its report. The work folder and every file are
 * the adapter's, so each is opened without following a link at any step; a link, a FIFO, a hard
 * link or an oversized file is refused with the reason, and the rest are still copied.
 */
import fs from 'node:fs/promises';
import path from 'node:path';
import { DOCUMENT_DIR_MODE, DOCUMENT_FILE_MODE, makeFolders } from '../../file-modes.js';
import { FILE_FLAGS, notAPlainFile, openBeneath, throughDescriptor } from '../no-follow.js';
import { constants } from 'node:fs';

const MAX_FILES = 50;
const MAX_FILE_BYTES = 50 * 1024 * 1024;
const FOLDER_FLAGS = constants.O_RDONLY | constants.O_DIRECTORY | constants.O_NOFOLLOW;

export interface RefusedFile {
  file: string;
  reason: string;
}

export interface CopiedOutputs {
  copied: string[];
  refused: RefusedFile[];
}

interface Source {
  handle: fs.FileHandle;
  name: string;
  /** The service's own file (the patch), which keeps its name. */
  reserved?: boolean;
}

/** Opens a regular file of bounded size below an open folder, or says why not. */
async function openPlainFile(folder: string, segments: string[], label: string): Promise<Source | RefusedFile> {
  const opened = await openBeneath(folder, segments, FILE_FLAGS, (index) =>
    index === segments.length - 1 ? label : `its folder ${segments.slice(0, index + 1).join('/')}`,
  );
  if ('missing' in opened) return { file: label, reason: `${label} is not in the work folder` };
  if ('refused' in opened) return { file: label, reason: opened.refused };
  const stat = await opened.handle.stat();
  const wrong = notAPlainFile(stat) ?? (stat.size > MAX_FILE_BYTES ? `is over ${MAX_FILE_BYTES >> 20} MiB` : null);
  if (wrong) {
    await opened.handle.close();
    return { file: label, reason: `${label} ${wrong}` };
  }
  return { handle: opened.handle, name: path.basename(label) };
}

/** The work folder, opened from the HQ down without following a link. */
async function openWorkFolder(hq: string, workdir: string): Promise<fs.FileHandle | RefusedFile | null> {
  const root = await fs.realpath(hq);
  const segments = path.relative(path.resolve(hq), workdir).split(path.sep);
  if (segments[0] === '..' || path.isAbsolute(segments.join(path.sep))) {
    return { file: workdir, reason: 'the work folder lies outside the HQ' };
  }
  const opened = await openBeneath(root, segments, FOLDER_FLAGS, () => 'the work folder');
  if ('missing' in opened) return null;
  if ('refused' in opened) return { file: workdir, reason: `${opened.refused}, so no file was taken from it` };
  return opened.handle;
}

/** The reported files that can be taken, each open, with the refusals. */
async function reportedSources(
  hq: string,
  workdir: string,
  files: readonly string[],
  keep: (file: string) => boolean,
): Promise<{ sources: Source[]; refused: RefusedFile[] }> {
  const refused: RefusedFile[] = [];
  const sources: Source[] = [];
  if (files.length === 0) return { sources, refused };
  const folder = await openWorkFolder(hq, workdir);
  if (folder === null) return { sources, refused };
  if ('reason' in folder) return { sources, refused: [folder] };
  try {
    for (const entry of files.slice(0, MAX_FILES)) {
      const segments = entry.split(/[\\/]+/).filter((segment) => segment !== '' && segment !== '.');
      if (path.isAbsolute(entry) || segments.includes('..') || segments.length === 0) {
        refused.push({ file: entry, reason: `${entry} is not a path inside the work folder` });
        continue;
      }
      const source = await openPlainFile(throughDescriptor(folder), segments, segments.join('/'));
      if (source && 'reason' in source) refused.push(source);
      else if (source && keep(segments.join('/'))) sources.push(source);
      else if (source) await source.handle.close();
    }
  } finally {
    await folder.close();
  }
  return { sources, refused };
}

/** Gives each copy a name of its own, never hidden and never the reserved ones. */
function uniqueNames(sources: Source[], reserved: string[]): string[] {
  const names = new Set(reserved);
  return sources.map((source) => {
    if (source.reserved) return source.name;
    const base = source.name.replace(/^\.+/, '_');
    let name = base;
    for (let n = 2; names.has(name); n += 1) name = `${n}-${base}`;
    names.add(name);
    return name;
  });
}

/**
 * Replaces the report's download folder with copies of the files the adapter reported and the
 * patch (which the service wrote, but which is opened the same careful way).
 */
export async function copyOutputs(
  hq: string,
  taskId: string,
  workdir: string,
  files: readonly string[],
  patch: { file: string; name: string } | null,
  keep: (file: string) => boolean = () => true,
): Promise<CopiedOutputs> {
  const folder = path.join(hq, 'reports', taskId);
  await fs.rm(folder, { recursive: true, force: true });
  const { sources, refused } = await reportedSources(hq, workdir, files, keep);
  const patchSource = patch
    ? await nonEmpty(await openPlainFile(path.dirname(patch.file), [path.basename(patch.file)], patch.name))
    : null;
  if (patchSource && 'reason' in patchSource) refused.push(patchSource);
  const all = [...sources, ...(patchSource && 'handle' in patchSource ? [{ ...patchSource, reserved: true }] : [])];
  const names = uniqueNames(all, patch ? [patch.name] : []);
  try {
    if (all.length > 0) makeFolders(hq, ['reports', taskId], DOCUMENT_DIR_MODE);
    // Copied from the open descriptors, on the thread pool; each copy gets a document's mode.
    await Promise.all(
      all.map(async (source, index) => {
        const target = path.join(folder, names[index]);
        await fs.copyFile(throughDescriptor(source.handle), target);
        await fs.chmod(target, DOCUMENT_FILE_MODE);
      }),
    );
    return { copied: names, refused };
  } finally {
    await Promise.all(all.map((source) => source.handle.close()));
  }
}

/** An empty patch (no changes) is not offered. */
async function nonEmpty(source: Source | RefusedFile | null): Promise<Source | RefusedFile | null> {
  if (!source || 'reason' in source || (await source.handle.stat()).size > 0) return source;
  await source.handle.close();
  return null;
}
