/**
 * The newest events of the log as the bytes of one JSON array, newest first, kept between
 * payloads. Events are only ever appended, so after a change only the events filed since the last
 * build are read: they go in front, the oldest fall off the end, and the kept bytes are reused
 * instead of reading and joining the whole window again. One window serves one store for its life.
 */
import type { Store } from '../store/index.js';

const OPEN = Buffer.from('[');
const COMMA = Buffer.from(',');
const CLOSE = Buffer.from(']');

export class EventWindow {
  private seq = 0;
  /** `[`, the events joined with commas, `]`. */
  private array: Buffer = Buffer.from('[]');
  /** Byte length of each event in `array`, newest first. */
  private lengths: number[] = [];

  constructor(private readonly limit: number) {}

  /** The `limit` newest events of `store`, newest first, as one JSON array. */
  bytes(store: Store): Buffer {
    const last = store.lastEventSeq();
    if (last === this.seq) return this.array;
    const added = store.eventBytesAfter(this.seq, this.limit);
    const kept = Math.min(this.lengths.length, this.limit - added.length);
    const pieces: Buffer[] = [OPEN];
    added.forEach((row, index) => {
      if (index > 0) pieces.push(COMMA);
      pieces.push(row.bytes);
    });
    if (kept > 0) {
      if (added.length > 0) pieces.push(COMMA);
      pieces.push(this.array.subarray(1, 1 + this.keptBytes(kept)));
    }
    pieces.push(CLOSE);
    this.array = Buffer.concat(pieces);
    this.lengths = [...added.map((row) => row.bytes.length), ...this.lengths.slice(0, kept)];
    this.seq = last;
    return this.array;
  }

  /** Bytes of the newest `count` kept events with the commas between them. */
  private keptBytes(count: number): number {
    let bytes = count - 1;
    for (let i = 0; i < count; i += 1) bytes += this.lengths[i]!;
    return bytes;
  }
}
