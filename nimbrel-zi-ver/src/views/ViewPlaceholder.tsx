import { DocumentViewer } from '../document-viewer/DocumentViewer';
import { TABS_WITH_OWN_VIEWER, tabInfo, type TabId } from '../shell/tabs';
import type { ViewProps } from '../shell/view-props';
import { EmptyState } from '../widgets/display';

/**
 * What a view shows until it is built: an empty state named after its tab, and the open document where
 * the tab shows documents in its own viewer.
 */
export function ViewPlaceholder({ props, tab }: { props: ViewProps; tab: TabId }) {
  return (
    <section class="view-placeholder">
      <EmptyState title={props.language.t(tabInfo(tab).label)} />
      {TABS_WITH_OWN_VIEWER.includes(tab) && props.data.openedDocument && (
        <DocumentViewer
          document={props.data.openedDocument}
          onChange={props.actions.setOpenedDocument}
          t={props.language.t}
        />
      )}
    </section>
  );
}
