/**
 * The end of a stream, bounded: a ring of at most `limit` bytes that grows only as the stream
 * does. Chunks are copied in, so a reader may hand over views of one reused buffer.
 */
export class OutputTail {
  private ring = Buffer.alloc(0);
  private start = 0;
  private length = 0;
  /** Every byte the stream carried, kept or not. */
  total = 0;

  constructor(private readonly limit: number) {}

  push(chunk: Buffer): void {
    this.total += chunk.length;
    const piece = chunk.length > this.limit ? chunk.subarray(chunk.length - this.limit) : chunk;
    if (piece.length === 0) return;
    this.reserve(Math.min(this.limit, this.length + piece.length));
    const capacity = this.ring.length;
    const end = (this.start + this.length) % capacity;
    const before = Math.min(piece.length, capacity - end);
    piece.copy(this.ring, end, 0, before);
    piece.copy(this.ring, 0, before);
    const overflow = this.length + piece.length - capacity;
    if (overflow > 0) {
      this.start = (this.start + overflow) % capacity;
      this.length = capacity;
    } else {
      this.length += piece.length;
    }
  }

  /** Whether bytes from the start of the stream are missing. */
  get cut(): boolean {
    return this.total > this.limit;
  }

  /** The last `limit` bytes (fewer when the stream was shorter), as a copy. */
  bytes(): Buffer {
    const end = this.start + this.length;
    if (end <= this.ring.length) return Buffer.from(this.ring.subarray(this.start, end));
    return Buffer.concat([this.ring.subarray(this.start), this.ring.subarray(0, end - this.ring.length)]);
  }

  /** Grows the ring (it wraps only once it is `limit` long, so growing never meets a wrap). */
  private reserve(size: number): void {
    if (size <= this.ring.length) return;
    const grown = Buffer.alloc(Math.min(this.limit, Math.max(size, this.ring.length * 2, 64 * 1024)));
    this.ring.copy(grown, 0, this.start, this.start + this.length);
    this.ring = grown;
    this.start = 0;
  }
}
