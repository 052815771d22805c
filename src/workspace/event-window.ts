/**
 * The newest events of the log as the pieces of one JSON array, newest first, kept between
 * payloads. Events are only ever appended, so after a change only the events filed since the last
 * build are read: they become a new piece in front, the oldest are cut off the end (a view, not a
 * copy), and nothing already kept is read or copied again. One window serves one store for its life.
 */
import type { Store } from '../store/index.js';

const OPEN = Buffer.from('[');
const COMMA = Buffer.from(',');
const CLOSE = Buffer.from(']');
/** Past this many pieces they are joined into one, so a body never streams hundreds of them. */
const MAX_SEGMENTS = 16;

/** Events joined with commas, newest first, with each one's byte length. */
interface Segment {
  bytes: Buffer;
  lengths: number[];
}

function join(pieces: readonly Buffer[]): Buffer {
  const out: Buffer[] = [];
  pieces.forEach((piece, index) => {
    if (index > 0) out.push(COMMA);
    out.push(piece);
  });
  return Buffer.concat(out);
}

/** The newest `count` events of a segment. */
function head(segment: Segment, count: number): Segment {
  const lengths = segment.lengths.slice(0, count);
  const bytes = lengths.reduce((sum, length) => sum + length, count - 1);
  return { bytes: segment.bytes.subarray(0, bytes), lengths };
}

export class EventWindow {
  private seq = 0;
  /** Newest first. */
  private segments: Segment[] = [];
  private count = 0;

  constructor(private readonly limit: number) {}

  /** The `limit` newest events of `store`, newest first, as the pieces of one JSON array. */
  parts(store: Store): Buffer[] {
    const last = store.lastEventSeq();
    if (last !== this.seq) {
      this.add(store.eventBytesAfter(this.seq, this.limit).map((row) => row.bytes));
      this.seq = last;
    }
    const parts: Buffer[] = [OPEN];
    this.segments.forEach((segment, index) => {
      if (index > 0) parts.push(COMMA);
      parts.push(segment.bytes);
    });
    parts.push(CLOSE);
    return parts;
  }

  private add(events: Buffer[]): void {
    if (events.length === 0) return;
    this.segments.unshift({ bytes: join(events), lengths: events.map((event) => event.length) });
    this.count += events.length;
    while (this.count > this.limit) {
      const oldest = this.segments.at(-1)!;
      const excess = this.count - this.limit;
      if (excess >= oldest.lengths.length) {
        this.segments.pop();
        this.count -= oldest.lengths.length;
      } else {
        this.segments[this.segments.length - 1] = head(oldest, oldest.lengths.length - excess);
        this.count = this.limit;
      }
    }
    if (this.segments.length > MAX_SEGMENTS) {
      this.segments = [
        {
          bytes: join(this.segments.map((segment) => segment.bytes)),
          lengths: this.segments.flatMap((segment) => segment.lengths),
        },
      ];
    }
  }
}
