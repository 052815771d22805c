/**
 * Orders the answers of loads that overlap. Every load takes a number when it is requested; a poll's
 * answer is used only when no load requested after it was used already, so a poll that left before an
 * action's full reload can never put back the state from before the action. A full load is always used:
 * it carries collections no poll does.
 */
export class LoadOrder {
  private requested = 0;
  private used = 0;

  /** Takes a number for a load; `use` says whether its answer may be shown, and marks it shown. */
  take(kind: 'full' | 'poll'): { use: () => boolean } {
    this.requested += 1;
    const number = this.requested;
    return {
      use: () => {
        if (kind === 'poll' && number < this.used) return false;
        this.used = Math.max(this.used, number);
        return true;
      },
    };
  }
}
