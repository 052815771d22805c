import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Check, Download, File } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../api/client';
import { saveDownload } from '../api/download';
import { errorMessage } from '../api/errors';
import { docTitle, localiseReportMarkdown } from '../format/documents';
import { formatBytes } from '../format/text';
import type { DocumentContent } from '../model/types';
import { ActionButton, Spinner, classes } from '../widgets/buttons';
import { MarkdownPreview } from '../widgets/display';
import { Modal } from '../widgets/Modal';

export const DOWNLOADED_MS = 2200;

/** A knowledge page: under "brain/" but not a context record or a patch. */
export function isKnowledgePage(path: string): boolean {
  return (
    path.startsWith('brain/') &&
    !path.startsWith('brain/context-packs/') &&
    !path.startsWith('brain/patches/')
  );
}

export interface DocumentViewerProps {
  document: DocumentContent;
  onChange: (document: DocumentContent | null) => void;
  t: Translate;
  /** Injected for tests; the browser's prompt box otherwise. */
  prompt?: (message: string, initial: string) => string | null;
}

/** The document viewer: one document in a wide modal with its downloads. */
export function DocumentViewer({ document: doc, onChange, t, prompt = defaultPrompt }: DocumentViewerProps) {
  const [downloading, setDownloading] = useState<string | null>(null);
  const [downloaded, setDownloaded] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const timerRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The download states change the view several times per download; the text stays the same.
  const body = useMemo(() => localiseReportMarkdown(doc.markdown ?? '', t), [doc.markdown, t]);

  const [marking, setMarking] = useState(false);
  const markingRef = useRef(false);
  // The page the viewer shows now; null once the viewer is gone.
  const shownPathRef = useRef<string | null>(doc.path);

  useEffect(() => () => clearTimeout(timerRef.current), []);
  useLayoutEffect(() => {
    shownPathRef.current = doc.path;
    return () => {
      shownPathRef.current = null;
    };
  }, [doc.path]);

  const download = async (path: string) => {
    setDownloading(path);
    setDownloaded(null);
    setFailure(null);
    try {
      await saveDownload(path);
      setDownloaded(path);
      clearTimeout(timerRef.current);
      timerRef.current = setTimeout(
        () => setDownloaded((current) => (current === path ? null : current)),
        DOWNLOADED_MS,
      );
    } catch (error) {
      setFailure(errorMessage(error));
    } finally {
      setDownloading(null);
    }
  };

  const reloadAfterMark = async (body: { path: string; status?: 'obsolete'; correction?: string }) => {
    if (markingRef.current) return;
    markingRef.current = true;
    setMarking(true);
    try {
      await api.markBrainPage(body);
      const reloaded = await api.brainDocument(doc.path);
      // A viewer closed, or turned to another page, while the mark ran stays as the person left it.
      if (shownPathRef.current === body.path) onChange(reloaded);
    } catch {
      // Marks and their reload fail silently; the viewer keeps what it shows.
    } finally {
      markingRef.current = false;
      if (shownPathRef.current !== null) setMarking(false);
    }
  };

  const correct = () => {
    const answer = prompt(t('brain.correctionPrompt'), '');
    if (answer === null || answer.trim() === '') return;
    void reloadAfterMark({ path: doc.path, correction: answer });
  };

  const button = (path: string, label: string, size?: number) => (
    <DownloadButton
      key={path}
      label={label}
      size={size}
      state={downloading === path ? 'downloading' : downloaded === path ? 'downloaded' : 'idle'}
      disabled={downloading !== null}
      onClick={() => void download(path)}
      t={t}
    />
  );

  return (
    <Modal
      title={docTitle(doc.title, doc.path, t)}
      onClose={() => onChange(null)}
      t={t}
      wide
      className="document-viewer"
    >
      <div class="document-modal">
        <div class="document-modal-head">
          <p class="eyebrow">{doc.path}</p>
          {button(doc.path, t('docs.download'))}
        </div>
        {failure !== null && (
          <p class="inline-error" role="alert">
            {t('docs.downloadFailed')}
            {t('punctuation.colon')}
            {failure}
          </p>
        )}
        {isKnowledgePage(doc.path) && (
          <div class="brain-actions">
            <ActionButton
              className="secondary"
              loading={marking}
              onClick={() => void reloadAfterMark({ path: doc.path, status: 'obsolete' })}
            >
              {t('brain.markObsolete')}
            </ActionButton>
            <ActionButton className="secondary" disabled={marking} onClick={correct}>
              {t('brain.correct')}
            </ActionButton>
          </div>
        )}
        {doc.downloads && doc.downloads.length > 0 && (
          <div class="download-list">
            <span>{t('docs.outputs')}</span>
            {doc.downloads.map((item) => button(item.path, item.name, item.size))}
          </div>
        )}
        <MarkdownPreview text={body} />
      </div>
    </Modal>
  );
}

function defaultPrompt(message: string, initial: string): string | null {
  return window.prompt(message, initial);
}

interface DownloadButtonProps {
  label: string;
  size?: number;
  state: 'idle' | 'downloading' | 'downloaded';
  disabled: boolean;
  onClick: () => void;
  t: Translate;
}

/** One download button; it announces its changes politely. */
function DownloadButton({ label, size, state, disabled, onClick, t }: DownloadButtonProps) {
  const hasSize = typeof size === 'number';
  return (
    <button
      type="button"
      class={classes(
        'download-link',
        state === 'downloading' && 'is-loading',
        state === 'downloaded' && 'downloaded',
      )}
      disabled={disabled}
      aria-live="polite"
      onClick={onClick}
    >
      {state === 'downloading' ? (
        <>
          <Spinner />
          {t('docs.downloading')}
        </>
      ) : state === 'downloaded' ? (
        <>
          <Check size={16} aria-hidden="true" />
          {t('docs.downloaded')}
        </>
      ) : (
        <>
          {hasSize ? <File size={16} aria-hidden="true" /> : <Download size={16} aria-hidden="true" />}
          <span>{label}</span>
          {hasSize && <small>{formatBytes(size)}</small>}
        </>
      )}
    </button>
  );
}
