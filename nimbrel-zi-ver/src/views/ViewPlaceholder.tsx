import type { MessageKey } from 'src/i18n';
import { DocumentViewer } from '../document-viewer/DocumentViewer';
import type { ViewProps } from '../shell/view-props';
import { EmptyState } from '../widgets/display';

/** What a view shows until its own Part is built: an empty state named after the tab. */
export function ViewPlaceholder({
  props,
  title,
  ownViewer,
}: {
  props: ViewProps;
  title: MessageKey;
  ownViewer?: boolean;
}) {
  return (
    <section class="view-placeholder">
      <EmptyState title={props.t(title)} />
      {ownViewer && props.openedDocument && (
        <DocumentViewer document={props.openedDocument} onChange={props.setOpenedDocument} t={props.t} />
      )}
    </section>
  );
}
