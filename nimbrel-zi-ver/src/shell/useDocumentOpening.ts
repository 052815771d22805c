import { useCallback, useState } from 'preact/hooks';
import type { ApiClient } from '../api/client';
import { GLOBAL_ACTION } from '../model/actions';
import type { DocumentContent } from '../model/types';
import { RequestTickets } from './request-tickets';
import type { Notice } from './useNotice';
import type { RunAction } from './view-props';

/**
 * The document shown in the viewer, and the two ways of loading one into it. Only the document asked
 * for last is shown: an earlier answer that arrives late is dropped, and so is any answer that arrives
 * after the viewer was closed or given another document.
 */
export function useDocumentOpening(api: Pick<ApiClient, 'document'>, run: RunAction, notice: Notice) {
  const { clear, fail } = notice;
  const [openedDocument, showDocument] = useState<DocumentContent | null>(null);
  const [tickets] = useState(() => new RequestTickets());

  const setOpenedDocument = useCallback(
    (document: DocumentContent | null) => {
      tickets.cancel();
      showDocument(document);
    },
    [tickets],
  );

  const openDocument = useCallback(
    (path: string) => {
      clear();
      const wanted = tickets.take();
      api.document(path).then(
        (document) => wanted() && showDocument(document),
        (failure: unknown) => wanted() && fail(failure),
      );
    },
    [api, clear, fail, tickets],
  );

  const openDocumentWithRunner = useCallback(
    (path: string) => {
      const wanted = tickets.take();
      void run(async () => {
        const document = await api.document(path);
        if (wanted()) showDocument(document);
      }, GLOBAL_ACTION);
    },
    [api, run, tickets],
  );

  return { openedDocument, setOpenedDocument, openDocument, openDocumentWithRunner };
}
