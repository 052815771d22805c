import path from 'node:path';
import type { LintResult } from '../engine/brain/lint.js';
import { patchRecord } from '../engine/brain/patches.js';
import { lintBrainPages } from '../engine/brain/run.js';
import { createError, invalid, refused } from '../errors.js';
import { DOCUMENT_DIR_MODE, makeFolders } from '../file-modes.js';
import { event, nowIso, type Workspace } from './context.js';
import {
  checkDocumentPathText,
  openDocumentPath,
  readOpenDocument,
  readServableFile,
  requireRealFolder,
} from './document-paths.js';
import { isKnowledgePage, readDocument, type DocumentContent, type DocumentIndex } from './documents/index.js';
import { commitFilesWithEvent, type FileWrite } from './file-commit.js';
import { setFrontMatter } from './markdown-meta.js';
import { has, objectBody, refuseUnknown, text } from './validate.js';

export function brainDocument(workspace: Workspace, rawPath: unknown): DocumentContent {
  return readDocument(workspace.hq, rawPath, ['brain']);
}

export function brainContextPack(workspace: Workspace, id: string): DocumentContent {
  if (!/^[A-Za-z0-9][A-Za-z0-9_.-]{0,199}$/.test(id) || id.includes('..')) {
    throw createError('ERR_PATH_REFUSED', 'A context record id holds only letters, digits, ".", "_" and "-".');
  }
  const file = id.endsWith('.md') ? id : `${id}.md`;
  return readDocument(workspace.hq, `brain/context-packs/${file}`, ['brain']);
}

export function brainPages(documents: DocumentIndex, query: Record<string, unknown>): unknown[] {
  const q = typeof query.q === 'string' ? query.q : typeof query.query === 'string' ? query.query : '';
  const kind = typeof query.kind === 'string' ? query.kind : '';
  const needle = q.trim().toLowerCase();
  return documents.brainPages().filter((page) => {
    if (kind && page.kind !== kind) return false;
    if (!needle) return true;
    return [page.title, page.path, page.excerpt, page.kind].join(' ').toLowerCase().includes(needle);
  });
}

const LOG_HEADER = '---\nkind: brain_log\n---\n# Brain log\n\n';

/** The brain log with one more line. */
function logWithLine(hq: string, brain: string, line: string): FileWrite {
  const target = path.join(brain, 'log.md');
  // No log yet (or none the service wrote): it starts with its header.
  const current = readServableFile(hq, target)?.toString('utf8') ?? LOG_HEADER;
  return { target, content: `${current}- ${nowIso()} ${line}\n` };
}

/**
 * Feedback on a knowledge page: mark it obsolete, or attach a correction note. The page, its
 * patch record, the log line and the event land together or not at all.
 */
export function markBrainPage(workspace: Workspace, rawBody: unknown): { path: string; patch_path: string } {
  const body = objectBody(rawBody);
  refuseUnknown(body, ['path', 'status', 'correction'], 'send path with status "obsolete" or with a correction.');
  const { relative } = checkDocumentPathText(body.path, ['brain']);
  if (!isKnowledgePage(relative)) {
    throw refused('Only knowledge pages can be marked; context records and patches are history.');
  }
  const hasStatus = has(body, 'status');
  const hasCorrection = has(body, 'correction');
  if (hasStatus === hasCorrection) throw invalid('Send either status "obsolete" or a correction, not both or neither.');
  if (hasStatus && body.status !== 'obsolete') throw invalid('status must be "obsolete".');
  let correction = '';
  if (hasCorrection) {
    correction = text(body.correction, 'correction', { max: 20_000 });
    if (correction.trim() === '') throw invalid('The correction is empty; write what is wrong and what is right.');
  }
  const document = openDocumentPath(workspace.hq, relative, ['brain']);
  const source = readOpenDocument(document).toString('utf8');
  const brain = requireRealFolder(workspace.hq, 'brain');
  const now = nowIso();
  const page = hasStatus
    ? setFrontMatter(setFrontMatter(source, 'status', 'obsolete'), 'obsolete_at', now)
    : `${source.replace(/\s*$/, '')}\n\n## Correction (${now})\n\n${correction}\n`;
  // The user's marks are patches like every other change to a page, recorded as applied.
  makeFolders(brain, ['patches'], DOCUMENT_DIR_MODE);
  const patch = patchRecord(
    workspace.hq,
    {
      page: relative,
      content: page,
      reason: hasStatus ? `The user marked ${relative} obsolete at ${now}.` : `Correction by the user: ${correction}`,
      at: new Date(now),
    },
    'applied',
  );
  // The brain is the company's knowledge: filed under the company entity, the sentence reads
  // "Updated company brain/…" in every language the event feed speaks; the type tells which mark.
  commitFilesWithEvent(
    workspace,
    [
      { target: document.absolute, content: page },
      { target: path.join(brain, ...patch.relative.split('/').slice(1)), content: patch.content },
      logWithLine(workspace.hq, brain, `${hasStatus ? 'marked obsolete' : 'corrected'} ${relative}`),
    ],
    event(
      hasStatus ? 'brain.knowledge.marked_obsolete' : 'brain.knowledge.corrected',
      'company',
      relative,
      `Updated company ${relative}`,
    ),
  );
  return { path: relative, patch_path: patch.relative };
}

/** Checks the knowledge pages for problems a reader would trip over. */
export function lintBrain(workspace: Workspace, documents: DocumentIndex): Promise<LintResult> {
  return lintBrainPages(workspace, documents, new Date(), { announce: true });
}
