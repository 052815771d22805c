/**
 * Tickets for answers that arrive out of order: each request takes a ticket, and only the answer to the
 * latest request is still wanted. `cancel` makes every outstanding answer unwanted (the viewer closed).
 */
export class RequestTickets {
  private latest = 0;

  /** Takes a ticket; the returned check says whether its answer is still wanted. */
  take(): () => boolean {
    this.latest += 1;
    const ticket = this.latest;
    return () => ticket === this.latest;
  }

  cancel(): void {
    this.latest += 1;
  }
}
