/** The prompt's account of the person's review: what to change, and on which files work stands. */
import type { Store, Task } from '../../store/index.js';
import { readBranch } from '../repository/branch-view.js';
import { bulletList } from './markdown.js';

/** Most changed files named in the prompt; the agent sees the rest in its worktree. */
const FILES_NAMED = 200;

export async function changesRequestedMarkdown(store: Store, task: Task): Promise<string> {
  const latest = task.review_requests?.at(-1);
  if (!latest) return '';
  const { view } = await readBranch(store, task.id).catch(() => ({ view: null }));
  const lines = [
    '## Changes requested',
    'The person reviewed your work on this task and asks for these changes:',
    '',
    latest.comment
      .split('\n')
      .map((line) => `> ${line}`)
      .join('\n'),
  ];
  const files = view?.files ?? [];
  if (files.length > 0) {
    const named = files.slice(0, FILES_NAMED).map((file) => `${file.path} (${file.status})`);
    const more = files.length > FILES_NAMED ? [`… and ${files.length - FILES_NAMED} more`] : [];
    lines.push('', 'Files changed on your branch so far:', bulletList([...named, ...more]));
  }
  const base = view?.repository?.base_branch;
  if (view && base && view.conflicts.length > 0) {
    lines.push(
      '',
      `Your branch conflicts with ${base}. First merge ${base} into your branch (git merge ${base}), ` +
        "resolve the conflicts in these files and keep both sides' intent:",
      bulletList(view.conflicts),
    );
  }
  return lines.join('\n');
}
