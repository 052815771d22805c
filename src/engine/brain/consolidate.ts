/**
 * One consolidation: the knowledge pages are worked out again from memory, and every page whose
 * text changes is changed through a patch. Notes the user added to a page ("## Correction …")
 * are carried into its new text; a page the user marked obsolete is left alone.
 */
import type { MemoryEntry } from '../../workspace/documents/index.js';
import { parseMarkdown } from '../../workspace/markdown-meta.js';
import { readDocumentText } from '../documents/write.js';
import { yieldToLoop } from '../yield.js';
import { applyPatch, createPatch, type PatchOutcome } from './patches.js';
import { planPages, renderIndex, renderPage, type PageNames, type PagePlan } from './pages.js';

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

/**
 * Works page by page, each page's writes flushed on the thread pool, so the service's loop is
 * held for at most the planning and one page's text at a time.
 */
export async function consolidate(
  hq: string,
  entries: readonly MemoryEntry[],
  names: PageNames,
  at: Date,
): Promise<ConsolidationResult> {
  const plans = planPages(entries, names);
  const wanted: { path: string; plan: PagePlan | null; count: number }[] = plans.map((plan) => ({
    path: plan.path,
    plan,
    count: plan.sources.length,
  }));
  wanted.push({ path: 'brain/index.md', plan: null, count: 0 });
  const patches: PatchOutcome[] = [];
  for (const page of wanted) {
    await yieldToLoop();
    const current = readDocumentText(hq, page.path);
    if (current !== null && parseMarkdown(current).meta.status === 'obsolete') continue;
    const rendered = page.plan ? renderPage(page.plan) : renderIndex(plans);
    const kept = current === null ? '' : corrections(current);
    const content = kept ? `${rendered}\n${kept}\n` : rendered;
    if (content === current) continue;
    const patchPath = await createPatch(hq, {
      page: page.path,
      content,
      reason: `Consolidated from ${page.count} memory entries.`,
      at,
    });
    patches.push(await applyPatch(hq, patchPath));
  }
  return { pages: wanted.map((page) => ({ path: page.path, source_count: page.count })), patches };
}
