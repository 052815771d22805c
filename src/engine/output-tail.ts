/**
 * The end of a stream, bounded: chunks are kept while they are within the last `limit` bytes, so
 * memory stays at about `limit` however much the stream carries.
 */
export class OutputTail {
  private readonly chunks: Buffer[] = [];
  private kept = 0;
  /** Every byte the stream carried, kept or not. */
  total = 0;

  constructor(private readonly limit: number) {}

  push(chunk: Buffer): void {
    this.chunks.push(chunk);
    this.kept += chunk.length;
    this.total += chunk.length;
    while (this.chunks.length > 1 && this.kept - this.chunks[0].length >= this.limit) {
      this.kept -= this.chunks.shift()!.length;
    }
  }

  /** Whether bytes from the start of the stream are missing. */
  get cut(): boolean {
    return this.total > this.limit;
  }

  /** The last `limit` bytes (fewer when the stream was shorter). */
  bytes(): Buffer {
    const all = Buffer.concat(this.chunks);
    return all.length > this.limit ? all.subarray(all.length - this.limit) : all;
  }
}
