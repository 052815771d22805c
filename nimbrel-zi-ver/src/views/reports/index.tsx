import { useMemo } from 'preact/hooks';
import { FileText } from 'lucide-preact';
import { formatDateTime } from '../../format/dates';
import { reportCardExcerpt, reportCardTitle } from '../../format/documents';
import { shortPath, shortTaskId } from '../../format/text';
import type { ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { MutedNote } from '../../widgets/display';
import { OpenDocument } from '../OpenDocument';

export interface ReportsViewProps {
  data: Pick<ViewData, 'reportsTitle' | 'documents' | 'openedDocument' | 'snapshot'>;
  actions: Pick<ViewActions, 'setOpenedDocument' | 'openDocumentWithRunner'>;
  language: Pick<ViewLanguage, 't'>;
}

/** Reports, then dashboards, newest as the service lists them; a card opens its document. */
export function ReportsView({ data, actions, language: { t } }: ReportsViewProps) {
  const { documents } = data;
  const taskTitles = useMemo(
    () => new Map(data.snapshot.tasks.map((task) => [task.id, task.title])),
    [data.snapshot.tasks],
  );
  return (
    <div class="stack">
      <section class="panel">
        <div class="panel-head">
          <h2>{data.reportsTitle}</h2>
          <span class="badge">{documents.length}</span>
        </div>
        <div class="list">
          {documents.length === 0 && <MutedNote text={t('docs.empty')} />}
          {documents.map((document) => (
            <button
              key={document.path}
              type="button"
              class="doc-card"
              onClick={() => actions.openDocumentWithRunner(document.path)}
            >
              <FileText class="doc-icon" size={20} aria-hidden="true" />
              <span class="doc-card-time">{formatDateTime(document.updated_at, t)}</span>
              <strong>{reportCardTitle(document, t)}</strong>
              {document.task_id && taskTitles.get(document.task_id) && (
                <span class="doc-card-task" data-testid="report-task-title">
                  {taskTitles.get(document.task_id)}
                </span>
              )}
              <p class="clamp-4">{reportCardExcerpt(document, t)}</p>
              <small>
                {document.task_id && <span>{shortTaskId(document.task_id)}</span>}
                <span>{shortPath(document.path)}</span>
              </small>
            </button>
          ))}
        </div>
      </section>
      <OpenDocument document={data.openedDocument} onChange={actions.setOpenedDocument} t={t} />
    </div>
  );
}
