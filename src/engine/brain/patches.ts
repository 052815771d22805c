/**
 * Every change to a knowledge page goes through a patch under brain/patches/: the patch names
 * the page, the page text it was written against and the new text. Applying it replaces the
 * page only when the page is still what the patch expects and the user has not marked it
 * obsolete; otherwise the patch is rejected with the reason, and the page is left as it is.
 */
import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { parseMarkdown, setFrontMatter } from '../../workspace/markdown-meta.js';
import { readDocumentText, writeDocumentDurable } from '../documents/write.js';
import { frontMatter } from '../memory/markdown.js';

export interface PatchRequest {
  page: string;
  content: string;
  /** Why the page changes, shown in the patch record. */
  reason: string;
  at: Date;
}

export interface PatchOutcome {
  patch_path: string;
  page: string;
  status: 'applied' | 'rejected';
  reason: string | null;
}

const NO_PAGE = 'none';

function digest(text: string | null): string {
  return text === null ? NO_PAGE : createHash('sha256').update(text).digest('hex');
}

/** A fence longer than any run of tildes in the text, so the page text cannot close it. */
function fenceFor(text: string): string {
  const longest = Math.max(0, ...(text.match(/~+/g) ?? []).map((run) => run.length));
  return '~'.repeat(Math.max(4, longest + 1));
}

/** A patch record's path and text: the page, the text it was written against and the new text. */
export function patchRecord(
  hq: string,
  request: PatchRequest,
  status: 'proposed' | 'applied' = 'proposed',
): { relative: string; content: string } {
  const stamp = request.at.toISOString().replace(/[:.]/g, '-');
  const name = `${stamp}-${path.posix.basename(request.page, '.md')}-${randomBytes(3).toString('hex')}.md`;
  const fence = fenceFor(request.content);
  const content =
    frontMatter({
      kind: 'brain_patch',
      page: request.page,
      status,
      base_sha: digest(readDocumentText(hq, request.page)),
      created_at: request.at.toISOString(),
    }) +
    `# Brain patch: ${request.page}\n\n${request.reason}\n\n## Proposed page\n\n${fence}markdown\n${request.content}\n${fence}\n`;
  return { relative: `brain/patches/${name}`, content };
}

/** Writes a proposed patch against the page as it is now; returns the patch's path. */
export async function createPatch(hq: string, request: PatchRequest): Promise<string> {
  const record = patchRecord(hq, request);
  await writeDocumentDurable(hq, 'brain', record.relative, record.content);
  return record.relative;
}

function proposedContent(source: string): string | null {
  const match = /^(~{4,})markdown\n([\s\S]*)\n\1\n?$/m.exec(source);
  return match ? match[2] : null;
}

async function settle(
  hq: string,
  patchPath: string,
  source: string,
  status: 'applied' | 'rejected',
  reason: string | null,
): Promise<void> {
  let updated = setFrontMatter(source, 'status', status);
  if (reason) updated = setFrontMatter(updated, 'rejected_reason', reason.replace(/\s+/g, ' '));
  await writeDocumentDurable(hq, 'brain', patchPath, updated);
}

/**
 * Applies a proposed patch. `allowObsolete` lets the user's own marks through: marking a page
 * obsolete or correcting one is a change to a page that may already be obsolete.
 */
export async function applyPatch(
  hq: string,
  patchPath: string,
  options: { allowObsolete?: boolean } = {},
): Promise<PatchOutcome> {
  const source = readDocumentText(hq, patchPath);
  if (source === null) throw new Error(`No brain patch at ${patchPath}`);
  const { meta } = parseMarkdown(source);
  const page = meta.page ?? '';
  const content = proposedContent(source);
  const current = readDocumentText(hq, page);
  let reason: string | null = null;
  if (meta.status !== 'proposed') reason = `the patch is already ${meta.status ?? 'settled'}`;
  else if (content === null) reason = 'the patch holds no page text';
  else if (digest(current) !== meta.base_sha) reason = `${page} changed after the patch was written`;
  else if (!options.allowObsolete && current !== null && parseMarkdown(current).meta.status === 'obsolete') {
    reason = `${page} is marked obsolete`;
  }
  if (reason !== null) {
    if (meta.status === 'proposed') await settle(hq, patchPath, source, 'rejected', reason);
    return { patch_path: patchPath, page, status: 'rejected', reason };
  }
  await writeDocumentDurable(hq, 'brain', page, content as string);
  await settle(hq, patchPath, source, 'applied', null);
  return { patch_path: patchPath, page, status: 'applied', reason: null };
}
