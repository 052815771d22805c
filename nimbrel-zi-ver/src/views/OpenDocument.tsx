import type { Translate } from 'src/i18n';
import { DocumentViewer } from '../document-viewer/DocumentViewer';
import type { DocumentContent } from '../model/types';

export interface OpenDocumentProps {
  document: DocumentContent | null;
  onChange: (document: DocumentContent | null) => void;
  t: Translate;
}

/** The viewer of the reports and memory tabs, over the tab while a document is open. */
export function OpenDocument({ document, onChange, t }: OpenDocumentProps) {
  return document ? <DocumentViewer document={document} onChange={onChange} t={t} /> : null;
}
