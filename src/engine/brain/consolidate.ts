/**
 * One consolidation: the knowledge pages are worked out again from memory, and every page whose
 * text changes is changed through a patch. Notes the user added to a page ("## Correction …")
 * are carried into its new text; a page the user marked obsolete is left alone.
 */
import type { MemoryEntry } from '../../workspace/documents/index.js';
import { parseMarkdown } from '../../workspace/markdown-meta.js';
import { readDocumentText } from '../documents/write.js';
import { applyPatch, createPatch, type PatchOutcome } from './patches.js';
import { planPages, renderIndex, renderPage, type PageNames } from './pages.js';

export interface ConsolidationResult {
  pages: { path: string; source_count: number }[];
  /** Patches in the order they were written, each with how it was settled. */
  patches: PatchOutcome[];
}

/** The user's corrections on a page, as they stand, to keep below the new text. */
function corrections(page: string): string {
  const found = page.match(/^## Correction \([^)]*\)\n[\s\S]*?(?=^## (?!Correction \()|(?![\s\S]))/gm);
  return found ? found.map((text) => text.trimEnd()).join('\n\n') : '';
}

export function consolidate(
  hq: string,
  entries: readonly MemoryEntry[],
  names: PageNames,
  at: Date,
): ConsolidationResult {
  const plans = planPages(entries, names);
  const wanted = plans.map((plan) => ({ path: plan.path, content: renderPage(plan), count: plan.sources.length }));
  wanted.push({ path: 'brain/index.md', content: renderIndex(plans), count: 0 });
  const patches: PatchOutcome[] = [];
  for (const page of wanted) {
    const current = readDocumentText(hq, page.path);
    if (current !== null && parseMarkdown(current).meta.status === 'obsolete') continue;
    const kept = current === null ? '' : corrections(current);
    const content = kept ? `${page.content}\n${kept}\n` : page.content;
    if (content === current) continue;
    const patchPath = createPatch(hq, {
      page: page.path,
      content,
      reason: `Consolidated from ${page.count} memory entries.`,
      at,
    });
    patches.push(applyPatch(hq, patchPath));
  }
  return { pages: wanted.map((page) => ({ path: page.path, source_count: page.count })), patches };
}
