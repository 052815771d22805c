import { useEffect, useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/errors';
import type { ChangedFile, FileDiff as FileDiffAnswer } from '../../../model/changes';
import { DiffTable } from './DiffTable';
import { fill } from './words';

/** A changed file's diff, read when the person opens the file; a cut diff stays folded until asked for. */
export function FileDiff({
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
  const [answer, setAnswer] = useState<FileDiffAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unfolded, setUnfolded] = useState(false);

  useEffect(() => {
    if (file.binary) return undefined;
    let current = true;
    api.taskFileDiff(taskId, file.path).then(
      (read) => current && setAnswer(read),
      (failure: unknown) => current && setError(errorMessage(failure)),
    );
    return () => {
      current = false;
    };
  }, [taskId, file.path, file.binary, revision]);

  if (file.binary) return <p class="muted diff-note">{t('changes.binaryNote')}</p>;
  if (error) return <p class="notice warn diff-note">{fill(t, 'changes.readFailed', { reason: error })}</p>;
  if (!answer) return <p class="muted diff-note">{t('changes.loadingDiff')}</p>;
  if (answer.truncated && !unfolded) {
    return (
      <div class="diff-note">
        <p class="muted">{t('changes.diffTruncated')}</p>
        <button type="button" class="secondary" onClick={() => setUnfolded(true)}>
          {t('changes.showDiff')}
        </button>
      </div>
    );
  }
  return (
    <>
      {answer.truncated && <p class="muted diff-note">{t('changes.diffTruncated')}</p>}
      <DiffTable path={file.path} diff={answer.diff} t={t} />
    </>
  );
}
