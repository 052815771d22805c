import fs from 'node:fs';
import path from 'node:path';
import type { Employee, Task } from '../../store/index.js';
import type { AdapterResult } from '../protocol.js';
import type { ChangedPath } from '../repository/changes.js';
import type { RepositoryRef } from '../repository/worktree.js';
import { bulletList, frontMatter, type HqDocument } from './markdown.js';
import { DOCUMENT_DIR_MODE, DOCUMENT_FILE_MODE, makeFolders } from '../../file-modes.js';

const MAX_FILES = 50;
const MAX_FILE_BYTES = 50 * 1024 * 1024;

/** What a run in a repository changed on its task's branch. */
export interface RunChanges {
  repository: RepositoryRef;
  paths: ChangedPath[];
  /** `git diff <base> <branch>`, offered as the download changes.patch. */
  patchFile: string;
}

export const PATCH_NAME = 'changes.patch';

export function reportPath(taskId: string): string {
  return `reports/${taskId}.md`;
}

/**
 * The adapter's files that may be copied: relative paths to regular files that really lie inside
 * the work folder (no "..", no absolute paths, no symlinks leading out), each under the size limit.
 */
function safeFiles(
  workdir: string,
  files: readonly string[],
  reserved: readonly string[],
): { source: string; name: string }[] {
  const root = fs.realpathSync(workdir);
  const chosen: { source: string; name: string }[] = [];
  const names = new Set<string>(reserved);
  for (const entry of files.slice(0, MAX_FILES)) {
    if (path.isAbsolute(entry) || entry.split(/[\\/]/).includes('..')) continue;
    let real: string;
    try {
      real = fs.realpathSync(path.join(root, entry));
      const stat = fs.statSync(real);
      if (!stat.isFile() || stat.size > MAX_FILE_BYTES) continue;
    } catch {
      continue;
    }
    if (!real.startsWith(root + path.sep)) continue;
    let name = path.basename(real).replace(/^\.+/, '_');
    for (let n = 2; names.has(name); n += 1) name = `${n}-${path.basename(real)}`;
    names.add(name);
    chosen.push({ source: real, name });
  }
  return chosen;
}

/** Replaces the report's download folder with copies of the files the adapter produced (and the patch). */
async function copyOutputs(
  hq: string,
  taskId: string,
  workdir: string,
  files: readonly string[],
  patchFile: string | null,
): Promise<string[]> {
  const folder = path.join(hq, 'reports', taskId);
  await fs.promises.rm(folder, { recursive: true, force: true });
  const patch = patchFile && fs.statSync(patchFile).size > 0 ? [{ source: patchFile, name: PATCH_NAME }] : [];
  const chosen = [
    ...safeFiles(
      workdir,
      files,
      patch.map((file) => file.name),
    ),
    ...patch,
  ];
  if (chosen.length === 0) return [];
  makeFolders(hq, ['reports', taskId], DOCUMENT_DIR_MODE);
  // Large outputs are copied on the thread pool, off the service's loop. A copy takes its
  // source's mode, which the adapter chose: each is set to a document's.
  await Promise.all(
    chosen.map(async (file) => {
      const target = path.join(folder, file.name);
      await fs.promises.copyFile(file.source, target);
      await fs.promises.chmod(target, DOCUMENT_FILE_MODE);
    }),
  );
  return chosen.map((file) => file.name);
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
  if (paths.length === 0) return section('Changes', [where, '', 'No files changed.'].join('\n'));
  const listed = paths.slice(0, MAX_LISTED_PATHS).map((change) => `- \`${change.path}\`: ${lineCounts(change)}`);
  if (paths.length > MAX_LISTED_PATHS) listed.push(`- and ${paths.length - MAX_LISTED_PATHS} more paths`);
  return section(
    'Changes',
    [
      where,
      '',
      ...listed,
      '',
      `Take the work with \`git merge ${repository.branch}\` in ${repository.path}; the full diff is ${PATCH_NAME}.`,
    ].join('\n'),
  );
}

/**
 * The files a report offers: in a repository only those the branch really changed (an agent may
 * name files it did not touch), and the patch only when there is a change to take.
 */
function offeredOutputs(
  files: readonly string[],
  changes: RunChanges | null,
): { files: readonly string[]; patchFile: string | null } {
  if (!changes) return { files, patchFile: null };
  if (changes.paths.length === 0) return { files: [], patchFile: null };
  const changed = new Set(changes.paths.map((change) => path.posix.normalize(change.path)));
  const kept = files.filter((file) => changed.has(path.posix.normalize(file.replace(/\\/g, '/'))));
  return { files: kept, patchFile: changes.patchFile };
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
  const offered = offeredOutputs(result.files, changes);
  const copied = await copyOutputs(hq, task.id, workdir, offered.files, offered.patchFile);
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
  ].join('\n');
  return { relative, content };
}
