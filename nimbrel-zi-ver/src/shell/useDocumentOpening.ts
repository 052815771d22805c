import { useCallback, useState } from 'preact/hooks';
import type { ApiClient } from '../api/client';
import { GLOBAL_ACTION } from '../model/actions';
import type { DocumentContent } from '../model/types';
import type { Notice } from './useNotice';
import type { RunAction } from './view-props';

/** The document shown in the viewer, and the two ways of loading one into it. */
export function useDocumentOpening(api: Pick<ApiClient, 'document'>, run: RunAction, notice: Notice) {
  const { clear, fail } = notice;
  const [openedDocument, setOpenedDocument] = useState<DocumentContent | null>(null);

  const openDocument = useCallback(
    (path: string) => {
      clear();
      api.document(path).then(setOpenedDocument, fail);
    },
    [api, clear, fail],
  );

  const openDocumentWithRunner = useCallback(
    (path: string) => {
      void run(async () => setOpenedDocument(await api.document(path)), GLOBAL_ACTION);
    },
    [api, run],
  );

  return { openedDocument, setOpenedDocument, openDocument, openDocumentWithRunner };
}
