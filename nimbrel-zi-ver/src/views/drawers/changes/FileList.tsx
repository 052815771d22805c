import { memo } from 'preact/compat';
import { useState } from 'preact/hooks';
import { translateKey, type Translate } from 'src/i18n';
import type { ChangedFile } from '../../../model/changes';
import { FileDiff } from './FileDiff';
import { fill } from './words';

const STATUS_MARK: Record<ChangedFile['status'], string> = {
  added: 'A',
  modified: 'M',
  deleted: 'D',
  renamed: 'R',
};

/** One changed file: its status mark, path and line counts; its diff is read once it is opened. */
const FileRow = memo(function FileRow({
  taskId,
  file,
  revision,
  t,
}: {
  taskId: string;
  file: ChangedFile;
  revision: string;
  t: Translate;
}) {
  const [open, setOpen] = useState(false);
  const status = translateKey(t, `changes.status.${file.status}`);
  return (
    <li>
      <details onToggle={(event) => setOpen((event.currentTarget as HTMLDetailsElement).open)}>
        <summary data-file={file.path}>
          <span class={`file-mark file-${file.status}`} aria-hidden="true">
            {STATUS_MARK[file.status]}
          </span>
          <span class="visually-hidden">{status}: </span>
          <span class="file-path">{file.old_path ? `${file.old_path} → ${file.path}` : file.path}</span>
          {file.binary ? (
            <span class="file-counts muted">{t('changes.binaryFile')}</span>
          ) : (
            <span class="file-counts">
              <span aria-hidden="true">
                <span class="count-added">+{file.additions}</span>{' '}
                <span class="count-removed">−{file.deletions}</span>
              </span>
              <span class="visually-hidden">
                {fill(t, 'changes.lineCounts', { additions: file.additions, deletions: file.deletions })}
              </span>
            </span>
          )}
        </summary>
        {open && <FileDiff taskId={taskId} file={file} revision={revision} t={t} />}
      </details>
    </li>
  );
});

export function FileList({
  taskId,
  files,
  truncated,
  revision,
  t,
}: {
  taskId: string;
  files: readonly ChangedFile[];
  truncated: boolean;
  /** The branch head the files were listed at: an open diff is read again when it moves. */
  revision: string;
  t: Translate;
}) {
  if (files.length === 0) return <p class="muted">{t('changes.noFiles')}</p>;
  return (
    <>
      <ul class="changed-files" aria-label={t('changes.files')}>
        {files.map((file) => (
          <FileRow key={file.path} taskId={taskId} file={file} revision={revision} t={t} />
        ))}
      </ul>
      {truncated && <p class="muted">{fill(t, 'changes.truncated', { count: files.length })}</p>}
    </>
  );
}
