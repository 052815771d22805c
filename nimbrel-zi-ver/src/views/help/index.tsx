import type { ViewProps } from '../../shell/view-props';
import { ViewPlaceholder } from '../ViewPlaceholder';

/** Placeholder until the view's own Part lands in this folder. */
export function HelpCenter(props: ViewProps) {
  return <ViewPlaceholder props={props} title="nav.help" />;
}
