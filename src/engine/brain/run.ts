/** Consolidation and lint as the engine runs them: with their events, and the lint kept for the brain summary. */
import type { Employee, Product, Task, Workflow } from '../../store/index.js';
import { recordEvent, type Workspace } from '../../workspace/context.js';
import type { DocumentIndex } from '../../workspace/documents/index.js';
import { consolidate, type ConsolidationResult } from './consolidate.js';
import { lintPages, type LintResult } from './lint.js';
import type { PageNames } from './pages.js';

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

/**
 * Brain events speak the feed's sentence forms ("Updated company brain/company.md"), which the
 * UI translates; the event type says what happened.
 */
function event(workspace: Workspace, type: string, entityId: string): void {
  workspace.store.transaction(() =>
    recordEvent(workspace, type, BRAIN_ENTITY, entityId, `Updated company ${entityId}`),
  );
}

/** Consolidates the brain from memory; a failure is recorded, not thrown, and leaves every page whole. */
export async function consolidateBrain(
  workspace: Workspace,
  documents: DocumentIndex,
  now: Date,
  log?: (message: string) => void,
): Promise<ConsolidationResult | null> {
  event(workspace, 'brain.consolidate.started', 'brain');
  let result: ConsolidationResult;
  try {
    result = await consolidate(workspace.hq, await documents.memoryAsync(), pageNames(workspace), now);
  } catch (error) {
    log?.(`brain consolidation failed: ${(error as Error).message}`);
    event(workspace, 'brain.consolidate_failed', 'brain');
    return null;
  }
  workspace.store.transaction(() => {
    for (const patch of result.patches) {
      const { patch_path: patchPath, page } = patch;
      recordEvent(workspace, 'brain.patch.created', BRAIN_ENTITY, patchPath, `Created company ${patchPath}`);
      if (patch.status === 'applied') {
        recordEvent(workspace, 'brain.patch.applied', BRAIN_ENTITY, page, `Updated company ${page}`);
      } else {
        recordEvent(workspace, 'brain.patch.rejected', BRAIN_ENTITY, patchPath, `Rejected brain.patch for ${page}`);
      }
    }
    recordEvent(workspace, 'brain.consolidate.completed', BRAIN_ENTITY, 'brain', 'Updated company brain');
  });
  return result;
}

/** Lints the knowledge pages and keeps the result for the brain summary. */
export async function lintBrainPages(workspace: Workspace, documents: DocumentIndex, now: Date): Promise<LintResult> {
  const result = await lintPages(workspace.hq, documents.brainPages(), now);
  workspace.store.transaction(() => {
    workspace.store.setMeta('brain_lint', JSON.stringify(result));
    recordEvent(workspace, 'brain.lint.completed', BRAIN_ENTITY, 'brain', 'Updated company brain');
  });
  return result;
}
