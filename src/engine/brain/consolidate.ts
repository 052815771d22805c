/**
 * One consolidation: the knowledge pages are worked out again from memory, and every page whose
 * text changes is changed through a patch. Notes the user added to a page ("## Correction …")
 * are carried into its new text; a page the user marked obsolete is left alone.
 */
import type { MemoryEntry } from '../../workspace/documents/index.js';
import { parseMarkdown } from '../../workspace/markdown-meta.js';
import { readDocumentText, writeDocumentsDurable, type DocumentWrite } from '../documents/write.js';
import { yieldToLoop } from '../yield.js';
import { patchRecord, type PatchOutcome } from './patches.js';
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

/** The pages whose text changes, each with the text it changes from. */
async function changedPages(
  hq: string,
  plans: readonly PagePlan[],
): Promise<{ path: string; current: string | null; content: string; count: number }[]> {
  const wanted: { path: string; plan: PagePlan | null; count: number }[] = plans.map((plan) => ({
    path: plan.path,
    plan,
    count: plan.sources.length,
  }));
  wanted.push({ path: 'brain/index.md', plan: null, count: 0 });
  const changed = [];
  for (const page of wanted) {
    await yieldToLoop();
    const current = readDocumentText(hq, page.path);
    if (current !== null && parseMarkdown(current).meta.status === 'obsolete') continue;
    const rendered = page.plan ? renderPage(page.plan) : renderIndex(plans);
    const kept = current === null ? '' : corrections(current);
    const content = kept ? `${rendered}\n${kept}\n` : rendered;
    if (content !== current) changed.push({ path: page.path, current, content, count: page.count });
  }
  return changed;
}

/**
 * Works out the pages one at a time, letting the service's loop in between, then writes every
 * changed page with its patch record (applied) in one batch of flushes. A page the user marked
 * or corrected meanwhile is left as the user left it, without a patch; the next consolidation
 * works from it.
 */
export async function consolidate(
  hq: string,
  entries: readonly MemoryEntry[],
  names: PageNames,
  at: Date,
): Promise<ConsolidationResult> {
  const plans = planPages(entries, names);
  const changed = await changedPages(hq, plans);
  const documents: DocumentWrite[] = [];
  const patches: PatchOutcome[] = [];
  for (const page of changed) {
    const patch = patchRecord(
      hq,
      { page: page.path, content: page.content, reason: `Consolidated from ${page.count} memory entries.`, at },
      'applied',
    );
    let applied = false;
    const outcome: PatchOutcome = { patch_path: patch.relative, page: page.path, status: 'applied', reason: null };
    // The page first, and its patch only with it: a crash between the two leaves a page without
    // its record, never a record of a change that did not happen.
    documents.push(
      {
        relative: page.path,
        content: page.content,
        keep: () => (applied = readDocumentText(hq, page.path) === page.current),
      },
      {
        ...patch,
        keep: () => {
          if (applied) patches.push(outcome);
          return applied;
        },
      },
    );
  }
  await writeDocumentsDurable(hq, 'brain', documents);
  const pages = plans.map((plan) => ({ path: plan.path, source_count: plan.sources.length }));
  return { pages: [...pages, { path: 'brain/index.md', source_count: 0 }], patches };
}
