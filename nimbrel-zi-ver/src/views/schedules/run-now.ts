/** A schedule can be run by hand once it has a template to run: while active or paused. */
export function canRunNow(status: string): boolean {
  return status === 'active' || status === 'paused';
}
