/** Checks the knowledge pages for what a reader would trip over. */
import fs from 'node:fs';
import path from 'node:path';
import type { BrainPage } from '../../workspace/documents/index.js';
import { yieldToLoop } from '../yield.js';

export interface LintIssue {
  path: string;
  problem: string;
}

export interface LintResult {
  status: 'ok' | 'attention';
  checked_at: string;
  issues: LintIssue[];
}

/** Pages that stand for no memory of their own. */
const UNSOURCED_KINDS = new Set(['brain_index', 'brain_log', 'brain_schema']);

/** The memory paths a page names under its "## Sources" heading. */
function sourcePaths(hq: string, page: BrainPage): string[] {
  let text: string;
  try {
    text = fs.readFileSync(path.join(hq, ...page.path.split('/')), 'utf8');
  } catch {
    return [];
  }
  const section = /^## Sources\n([\s\S]*?)(?=^## |(?![\s\S]))/m.exec(text);
  if (!section) return [];
  return [...section[1].matchAll(/^- (memory\/\S+\.md)$/gm)].map((match) => match[1]);
}

/** Page by page, letting the service's loop in between: a page may name up to 50 sources to look for. */
export async function lintPages(hq: string, pages: readonly BrainPage[], at: Date): Promise<LintResult> {
  const issues: LintIssue[] = [];
  for (const page of pages) {
    await yieldToLoop();
    if (page.status === 'obsolete') issues.push({ path: page.path, problem: 'marked obsolete' });
    if (!page.excerpt.trim()) issues.push({ path: page.path, problem: 'has no content below its title' });
    if (UNSOURCED_KINDS.has(page.kind) || page.status === 'obsolete') continue;
    if (page.source_count === 0) issues.push({ path: page.path, problem: 'rests on no sources' });
    const missing = sourcePaths(hq, page).filter((source) => !fs.existsSync(path.join(hq, ...source.split('/'))));
    if (missing.length > 0)
      issues.push({
        path: page.path,
        problem: `names ${missing.length} missing source(s): ${missing.slice(0, 3).join(', ')}`,
      });
  }
  return { status: issues.length === 0 ? 'ok' : 'attention', checked_at: at.toISOString(), issues };
}
