/** Consolidation and lint as the engine runs them: with their events, and the lint kept for the brain summary. */
import type { Employee, Product, Task, Workflow } from '../../store/index.js';
import { recordEvent, type Workspace } from '../../workspace/context.js';
import type { DocumentIndex } from '../../workspace/documents/index.js';
import { consolidate, type ConsolidationResult } from './consolidate.js';
import { lintPages, type LintResult } from './lint.js';
import type { PageNames } from './pages.js';
import type { PatchOutcome } from './patches.js';
import { readDocumentText, writeDocumentDurable } from '../documents/write.js';

/** Brain events are the company's knowledge, filed under the company entity. */
const BRAIN_ENTITY = 'company';

function pageNames(workspace: Workspace): PageNames {
  const { store } = workspace;
  return {
    products: new Map(store.list<Product>('products').map((product) => [product.id, product.name])),
    employees: new Map(
      store.list<Employee>('employees').map((employee) => [employee.id, employee.display_name || employee.name]),
    ),
    workflows: new Map(store.list<Workflow>('workflows').map((workflow) => [workflow.id, workflow.name])),
    taskWorkflows: new Map(store.list<Task>('tasks').map((task) => [task.id, task.workflow_id])),
  };
}

const LOG_HEADER = '---\nkind: brain_log\n---\n# Brain log\n\n';

/** What each patch did goes to `brain/log.md`; the feed gets one line for the whole consolidation. */
async function logPatches(hq: string, patches: readonly PatchOutcome[], now: Date): Promise<void> {
  if (patches.length === 0) return;
  const current = readDocumentText(hq, 'brain/log.md') ?? LOG_HEADER;
  const at = now.toISOString();
  const lines = patches.map((patch) =>
    patch.status === 'applied'
      ? `- ${at} consolidated ${patch.page} (${patch.patch_path})\n`
      : `- ${at} rejected ${patch.patch_path} for ${patch.page}: ${patch.reason ?? 'no reason given'}\n`,
  );
  await writeDocumentDurable(hq, 'brain', 'brain/log.md', current + lines.join(''));
}

/** "Brain updated: 3 pages", the one feed line of a consolidation that changed pages. */
export function brainUpdatedSummary(pages: number): string {
  return `Brain updated: ${pages} ${pages === 1 ? 'page' : 'pages'}`;
}

/** Consolidates the brain from memory; a failure is recorded, not thrown, and leaves every page whole. */
export async function consolidateBrain(
  workspace: Workspace,
  documents: DocumentIndex,
  now: Date,
  log?: (message: string) => void,
): Promise<ConsolidationResult | null> {
  let result: ConsolidationResult;
  try {
    result = await consolidate(workspace.hq, await documents.memoryAsync(), pageNames(workspace), now);
  } catch (error) {
    log?.(`brain consolidation failed: ${(error as Error).message}`);
    workspace.store.transaction(() =>
      recordEvent(workspace, 'brain.consolidate_failed', BRAIN_ENTITY, 'brain', 'Brain update failed'),
    );
    return null;
  }
  await logPatches(workspace.hq, result.patches, now);
  const updated = new Set(result.patches.filter((patch) => patch.status === 'applied').map((patch) => patch.page));
  if (updated.size > 0) {
    workspace.store.transaction(() =>
      recordEvent(workspace, 'brain.consolidate.completed', BRAIN_ENTITY, 'brain', brainUpdatedSummary(updated.size)),
    );
  }
  return result;
}

/**
 * Lints the knowledge pages and keeps the result for the brain summary. Only a lint the person
 * asked for is announced in the feed; the one after each consolidation is bookkeeping.
 */
export async function lintBrainPages(
  workspace: Workspace,
  documents: DocumentIndex,
  now: Date,
  options: { announce?: boolean } = {},
): Promise<LintResult> {
  const result = await lintPages(workspace.hq, documents.brainPages(), now);
  workspace.store.transaction(() => {
    workspace.store.setMeta('brain_lint', JSON.stringify(result));
    if (options.announce) recordEvent(workspace, 'brain.lint.completed', BRAIN_ENTITY, 'brain', 'Brain checked');
  });
  return result;
}
