/** A task branch under review, as `GET /api/tasks/<id>/changes` and its diffs answer. */

export type BranchState = 'none' | 'open' | 'merged' | 'discarded';
export type FileStatus = 'added' | 'modified' | 'deleted' | 'renamed';

export interface ChangedFile {
  path: string;
  old_path: string | null;
  status: FileStatus;
  additions: number;
  deletions: number;
  binary: boolean;
}

export interface TaskChanges {
  task_id: string;
  repository: { path: string; branch: string; base_branch: string; base: string; head: string | null } | null;
  state: BranchState;
  ahead: number;
  behind: number;
  conflicts: string[];
  files: ChangedFile[];
  truncated: boolean;
}

export interface FileDiff {
  path: string;
  diff: string;
  truncated: boolean;
}

/** The card's summary of a task's branch, kept on the task record. */
export interface TaskBranchSummary {
  name: string;
  state: BranchState;
  ahead: number;
  conflicts: number;
}

export interface ReviewRequest {
  comment: string;
  requested_at: string;
}

export type DiffLineKind = 'meta' | 'hunk' | 'context' | 'added' | 'removed';

export interface DiffLine {
  kind: DiffLineKind;
  /** Line numbers in the old and the new file; null where the line is not in that side. */
  old: number | null;
  new: number | null;
  text: string;
}

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

/**
 * A unified diff as rows with both sides' line numbers: the header lines before the first hunk are
 * `meta`, each hunk starts the count again from its `@@` line.
 */
export function parseDiff(diff: string): DiffLine[] {
  const lines = diff.endsWith('\n') ? diff.slice(0, -1).split('\n') : diff.split('\n');
  const rows: DiffLine[] = [];
  let oldLine = 0;
  let newLine = 0;
  let inHunk = false;
  for (const text of lines) {
    const hunk = HUNK.exec(text);
    if (hunk) {
      oldLine = Number(hunk[1]);
      newLine = Number(hunk[2]);
      inHunk = true;
      rows.push({ kind: 'hunk', old: null, new: null, text });
    } else if (!inHunk || text.startsWith('\\')) {
      rows.push({ kind: 'meta', old: null, new: null, text });
    } else if (text.startsWith('+')) {
      rows.push({ kind: 'added', old: null, new: newLine++, text });
    } else if (text.startsWith('-')) {
      rows.push({ kind: 'removed', old: oldLine++, new: null, text });
    } else if (text.startsWith('diff --git')) {
      inHunk = false;
      rows.push({ kind: 'meta', old: null, new: null, text });
    } else {
      rows.push({ kind: 'context', old: oldLine++, new: newLine++, text });
    }
  }
  return rows;
}
