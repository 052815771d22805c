import type { ViewProps } from '../../shell/view-props';
import { ViewPlaceholder } from '../ViewPlaceholder';

/** Stands in for the view until it is built in this folder. */
export function CommandCentre(props: ViewProps) {
  return <ViewPlaceholder props={props} tab="command" />;
}
