/** What kind of memory entry or brain page a document is, from its place in the HQ. */

/** Brain folders that hold history (context records, patches), not knowledge pages. */
export const BRAIN_RECORD_FOLDERS = ['brain/context-packs', 'brain/patches'];

export function isKnowledgePage(relative: string): boolean {
  return relative.startsWith('brain/') && !BRAIN_RECORD_FOLDERS.some((folder) => relative.startsWith(`${folder}/`));
}

function stemOf(segments: string[]): string {
  return (segments[segments.length - 1] ?? '').replace(/\.md$/i, '');
}

export function memoryKindFromPath(segments: string[]): string {
  const stem = stemOf(segments);
  if (segments[1] === 'products') return 'product-context';
  if (segments[1] === 'employees') return 'employee-context';
  if (['ceo-brief', 'decisions-summary', 'failure-lessons'].includes(stem)) return stem;
  return '';
}

export function brainKindFromPath(segments: string[]): string {
  const stem = stemOf(segments);
  if (segments.length === 2) {
    if (stem === 'index') return 'brain_index';
    if (stem === 'log') return 'brain_log';
    if (stem === 'schema') return 'brain_schema';
    if (stem === 'failure-lessons') return 'failure_lessons';
  }
  if (segments[1] === 'products') return 'product_brain';
  if (segments[1] === 'employees') return 'employee_brain';
  if (segments[1] === 'workflows') return 'workflow_brain';
  return 'company_brain';
}
