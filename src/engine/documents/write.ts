/**
 * How the engine writes its Markdown documents (memory, brain pages, patches, dashboards):
 * each write replaces the whole file through a rename, so a reader or a crash sees the old
 * document or the new one, never part of one; and each stays inside its folder of the HQ,
 * whatever symlinks lie on the way.
 */
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { createError } from '../../errors.js';
import { writeFileAtomic } from '../../runtime-files.js';
import { checkDocumentPathText } from '../../workspace/document-paths.js';

export type EngineRoot = 'memory' | 'brain' | 'dashboards' | 'reports';

function isInside(child: string, parent: string): boolean {
  return child.startsWith(parent.endsWith(path.sep) ? parent : parent + path.sep);
}

/**
 * Writes `relative` (such as "brain/products/p-1.md") atomically; returns its absolute path.
 * A document that can be worked out again from others (memory from reports, the brain from
 * memory) need not wait for the disk: `durable` false still replaces it whole through a rename,
 * so a crashed process leaves the old text or the new one, but skips the flush that would hold
 * the service's loop for every page.
 */
export function writeDocumentAtomic(
  hq: string,
  root: EngineRoot,
  relative: string,
  content: string,
  durable = true,
): string {
  const { segments } = checkDocumentPathText(relative, [root]);
  const rootFolder = path.join(hq, root);
  fs.mkdirSync(rootFolder, { recursive: true });
  const file = path.join(rootFolder, ...segments.slice(1));
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const rootReal = fs.realpathSync(rootFolder);
  const folderReal = fs.realpathSync(path.dirname(file));
  if (!isInside(rootReal, fs.realpathSync(hq)) || (folderReal !== rootReal && !isInside(folderReal, rootReal))) {
    throw createError('ERR_PATH_REFUSED', `${relative} leads outside the ${root}/ folder.`);
  }
  const target = path.join(folderReal, path.basename(file));
  // Documents get the mode the user's umask gives any new file.
  if (durable) {
    writeFileAtomic(target, content, 0o666);
    return target;
  }
  const temporary = path.join(
    folderReal,
    `.${path.basename(file)}.${process.pid}.${randomBytes(4).toString('hex')}.tmp`,
  );
  try {
    fs.writeFileSync(temporary, content, { mode: 0o666, flag: 'wx' });
    fs.renameSync(temporary, target);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  return target;
}

/** The document's text, or null when there is none; a symlink or a folder counts as none. */
export function readDocumentText(hq: string, relative: string): string | null {
  const file = path.join(hq, ...relative.split('/'));
  try {
    if (!fs.lstatSync(file).isFile()) return null;
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}
