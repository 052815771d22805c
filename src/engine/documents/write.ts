/**
 * How the engine writes its Markdown documents (memory, brain pages, patches, dashboards):
 * each write replaces the whole file through a rename and is flushed, so a reader, a crash or a
 * power loss sees the old document or the new one, never part of one; and each stays inside its folder of the HQ,
 * whatever symlinks lie on the way.
 */
import fs from 'node:fs';
import path from 'node:path';
import { createError } from '../../errors.js';
import { writeFileDurable, writeFilesDurable, type DurableWrite } from '../../durable-write.js';
import { DOCUMENT_DIR_MODE, DOCUMENT_FILE_MODE, makeFolders } from '../../file-modes.js';
import { checkDocumentPathText, readServableFile } from '../../workspace/document-paths.js';

export type EngineRoot = 'memory' | 'brain' | 'dashboards' | 'reports';

function isInside(child: string, parent: string): boolean {
  return child.startsWith(parent.endsWith(path.sep) ? parent : parent + path.sep);
}

/** Where `relative` (such as "brain/products/p-1.md") lies, checked and with its folders made. */
function documentTarget(hq: string, root: EngineRoot, relative: string): string {
  const { segments } = checkDocumentPathText(relative, [root]);
  const rootFolder = path.join(hq, root);
  const file = path.join(rootFolder, ...segments.slice(1));
  makeFolders(hq, segments.slice(0, -1), DOCUMENT_DIR_MODE);
  const rootReal = fs.realpathSync(rootFolder);
  const folderReal = fs.realpathSync(path.dirname(file));
  if (!isInside(rootReal, fs.realpathSync(hq)) || (folderReal !== rootReal && !isInside(folderReal, rootReal))) {
    throw createError('ERR_PATH_REFUSED', `${relative} leads outside the ${root}/ folder.`);
  }
  return path.join(folderReal, path.basename(file));
}

/** Writes `relative` whole and flushed to the disk; returns its absolute path. */
export function writeDocumentAtomic(hq: string, root: EngineRoot, relative: string, content: string): string {
  const target = documentTarget(hq, root, relative);
  writeFileDurable(target, content, DOCUMENT_FILE_MODE);
  return target;
}

export interface DocumentWrite {
  relative: string;
  content: string;
  /** See `DurableWrite.keep`: false right before the rename drops this write. */
  keep?: () => boolean;
}

/**
 * Writes documents of one folder together, their flushes on the thread pool and side by side
 * (two at a time, so a finished run's report is not held up behind them): for the memory and
 * the brain, written after every run, whose flushes would otherwise hold the service's loop.
 * Resolves with whether each was written.
 */
export async function writeDocumentsDurable(
  hq: string,
  root: EngineRoot,
  documents: readonly DocumentWrite[],
): Promise<boolean[]> {
  const writes = documents.map((document): DurableWrite => ({
    file: documentTarget(hq, root, document.relative),
    content: document.content,
    mode: DOCUMENT_FILE_MODE,
    keep: document.keep,
  }));
  return writeFilesDurable(writes, { concurrency: 2 });
}

export async function writeDocumentDurable(
  hq: string,
  root: EngineRoot,
  relative: string,
  content: string,
): Promise<void> {
  await writeDocumentsDurable(hq, root, [{ relative, content }]);
}

/**
 * The document's text, or null when there is none; a symlink, a folder or a file the document
 * routes would refuse (a hard link) counts as none.
 */
export function readDocumentText(hq: string, relative: string): string | null {
  return readServableFile(hq, path.join(hq, ...relative.split('/')))?.toString('utf8') ?? null;
}
