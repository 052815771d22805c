import fs from 'node:fs';
import path from 'node:path';
import { createError, invalid, refused } from '../errors.js';
import { lintBrainPages } from '../engine/brain/run.js';
import type { LintResult } from '../engine/brain/lint.js';
import { applyPatch, createPatch } from '../engine/brain/patches.js';
import { nowIso, recordEvent, type Workspace } from './context.js';
import { resolveDocumentPath, checkDocumentPathText } from './document-paths.js';
import { isKnowledgePage, readDocument, type DocumentContent, type DocumentIndex } from './documents.js';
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

function appendLog(workspace: Workspace, line: string): void {
  const logPath = path.join(workspace.hq, 'brain', 'log.md');
  if (!fs.existsSync(logPath)) {
    fs.writeFileSync(logPath, '---\nkind: brain_log\n---\n# Brain log\n\n', { flag: 'wx' });
  }
  if (!fs.lstatSync(logPath).isFile()) return;
  fs.appendFileSync(logPath, `- ${nowIso()} ${line}\n`);
}

/** Feedback on a knowledge page: mark it obsolete, or attach a correction note. */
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
  const document = resolveDocumentPath(workspace.hq, relative, ['brain']);
  const source = fs.readFileSync(document.absolute, 'utf8');
  const now = nowIso();
  const updated = hasStatus
    ? setFrontMatter(setFrontMatter(source, 'status', 'obsolete'), 'obsolete_at', now)
    : `${source.replace(/\s*$/, '')}\n\n## Correction (${now})\n\n${correction}\n`;
  // The user's marks change the page through a patch like every other change to it.
  const patchPath = createPatch(workspace.hq, {
    page: relative,
    content: updated,
    reason: hasStatus ? `The user marked ${relative} obsolete at ${now}.` : `Correction by the user: ${correction}`,
    at: new Date(now),
  });
  const outcome = applyPatch(workspace.hq, patchPath, { allowObsolete: true });
  if (outcome.status === 'rejected')
    throw createError('ERR_CONFLICT', `${relative} was not changed: ${outcome.reason}; try again.`);
  appendLog(workspace, `${hasStatus ? 'marked obsolete' : 'corrected'} ${relative}`);
  // The brain is the company's knowledge: filed under the company entity, the sentence reads
  // "Updated company brain/…" in every language the event feed speaks; the type tells which mark.
  workspace.store.transaction(() => {
    recordEvent(workspace, 'brain.patch.created', 'company', patchPath, `Created company ${patchPath}`);
    recordEvent(workspace, 'brain.patch.applied', 'company', relative, `Updated company ${relative}`);
    recordEvent(
      workspace,
      hasStatus ? 'brain.knowledge.marked_obsolete' : 'brain.knowledge.corrected',
      'company',
      relative,
      `Updated company ${relative}`,
    );
  });
  return { path: relative, patch_path: patchPath };
}

/** Checks the knowledge pages for problems a reader would trip over. */
export function lintBrain(workspace: Workspace, documents: DocumentIndex): LintResult {
  return lintBrainPages(workspace, documents, new Date());
}
