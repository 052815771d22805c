import path from 'node:path';
import type { Employee, Task } from '../../store/index.js';
import type { AdapterResult } from '../protocol.js';
import type { ChangedPath } from '../repository/changes.js';
import type { RepositoryRef } from '../repository/worktree.js';
import { bulletList, frontMatter, type HqDocument } from './markdown.js';
import { copyOutputs, type RefusedFile } from './output-files.js';

/** What a run in a repository changed on its task's branch. */
export interface RunChanges {
  repository: RepositoryRef;
  paths: ChangedPath[];
  /** `git diff <base> <branch>`, offered as the download changes.patch; null when git could not write it. */
  patchFile: string | null;
  /** Why the run's work is not on the branch, when it is not. */
  problem?: string | null;
  /** Files too large to commit, left out of it. */
  leftOut?: string[];
}

export const PATCH_NAME = 'changes.patch';

export function reportPath(taskId: string): string {
  return `reports/${taskId}.md`;
}

function section(title: string, body: string): string {
  return `## ${title}\n\n${body.trim() || 'none'}\n`;
}

function lineCounts(change: ChangedPath): string {
  return change.added === null || change.removed === null ? 'binary' : `+${change.added} -${change.removed}`;
}

/** Paths listed in the report; the patch holds every one. */
const MAX_LISTED_PATHS = 200;

/** Each changed path with its line counts and how to take the work; a branch with no change says so alone. */
export function changesSection(changes: RunChanges): string {
  const { repository, paths } = changes;
  const where = `Branch \`${repository.branch}\` of ${repository.path}, from ${repository.base.slice(0, 12)}.`;
  const listed = paths.slice(0, MAX_LISTED_PATHS).map((change) => `- \`${change.path}\`: ${lineCounts(change)}`);
  if (paths.length > MAX_LISTED_PATHS) listed.push(`- and ${paths.length - MAX_LISTED_PATHS} more paths`);
  const problem = changes.problem ? [`**${changes.problem}**`, ''] : [];
  const leftOut = changes.leftOut ?? [];
  const leftOutLines =
    leftOut.length > 0
      ? [`Left out of the commit, each over 50 MiB: ${leftOut.map((name) => `\`${name}\``).join(', ')}.`, '']
      : [];
  if (paths.length === 0)
    return section('Changes', [...problem, where, '', 'No files changed.', '', ...leftOutLines].join('\n'));
  return section(
    'Changes',
    [
      ...problem,
      where,
      '',
      ...listed,
      '',
      ...leftOutLines,
      `Take the work with \`git merge ${repository.branch}\` in ${repository.path}; the full diff is ${PATCH_NAME}.`,
    ].join('\n'),
  );
}

/** Each file the report could not take, with why: the person sees what the adapter tried. */
function refusedList(refused: RefusedFile[]): string {
  return bulletList(
    refused.map((entry) => `${entry.file.replace(/\r?\n/g, ' ')}: ${entry.reason.replace(/\r?\n/g, ' ')}`),
  );
}

/**
 * Which of the reported files a report offers: in a repository only those the branch really
 * changed (an agent may name files it did not touch); unsafe ones are refused all the same.
 */
function changedOnBranch(changes: RunChanges | null): (file: string) => boolean {
  if (!changes) return () => true;
  const changed = new Set(changes.paths.map((change) => path.posix.normalize(change.path)));
  return (file) => changed.has(path.posix.normalize(file));
}

/** Copies the run's output files beside the report; resolves with the report to write. */
export async function reportDocument(
  hq: string,
  task: Task,
  employee: Employee | undefined,
  result: AdapterResult,
  workdir: string,
  attempt: number,
  now: string,
  changes: RunChanges | null = null,
): Promise<HqDocument> {
  // The patch only when there is a change to take.
  const patchFile = changes && changes.paths.length > 0 ? changes.patchFile : null;
  const patch = patchFile ? { file: patchFile, name: PATCH_NAME } : null;
  const { copied, refused } = await copyOutputs(hq, task.id, workdir, result.files, patch, changedOnBranch(changes));
  const relative = reportPath(task.id);
  const content = [
    frontMatter({ task_id: task.id, employee_id: employee?.id, product_id: task.product_id, created_at: now }),
    '# Task Report',
    '',
    `- Task: ${task.id}`,
    `- Title: ${task.title.replace(/\r?\n/g, ' ')}`,
    `- Employee: ${employee?.id ?? task.assignee_employee_id}`,
    `- Attempt: ${attempt}`,
    '',
    section('summary', result.summary),
    section('output', result.output),
    section('evidence', bulletList(result.evidence)),
    section('risks', bulletList(result.risks)),
    section('next_steps', bulletList(result.next_steps)),
    changes ? changesSection(changes) : '',
    copied.length > 0 ? section('files', bulletList(copied)) : '',
    refused.length > 0 ? section('refused files', refusedList(refused)) : '',
  ].join('\n');
  return { relative, content };
}
