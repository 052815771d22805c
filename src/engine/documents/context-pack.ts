import type { Product, Task } from '../../store/index.js';
import type { MemoryRef } from '../protocol.js';
import { bulletList, frontMatter, writeHqRecord } from './markdown.js';
import { specMarkdown } from './prompt.js';

export function contextPackPath(taskId: string): string {
  return `brain/context-packs/${taskId}.md`;
}

/** Records what a run was given: the spec, the product and the memory injected into it. */
export function writeContextPack(
  hq: string,
  task: Task,
  product: Product | null,
  memory: readonly MemoryRef[],
  attempt: number,
  now: string,
): string {
  const relative = contextPackPath(task.id);
  const content = [
    frontMatter({ kind: 'context_pack', task_id: task.id, task_title: task.title, attempt, created_at: now }),
    '# Brain Context Pack',
    '',
    `Task "${task.title.replace(/\r?\n/g, ' ')}" (${task.id}), attempt ${attempt}, prepared ${now}.`,
    '',
    '## Spec',
    '',
    specMarkdown(task, product).replace(/^# /, '### '),
    '',
    '## Product',
    product ? `${product.name} (${product.id}), ${product.type}, stage ${product.stage}` : 'none',
    '',
    '## Memory used',
    bulletList(memory.map((entry) => `${entry.title} (${entry.path})`)),
    '',
  ].join('\n');
  writeHqRecord(hq, relative, content);
  return relative;
}
