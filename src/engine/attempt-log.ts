import fs from 'node:fs';
import path from 'node:path';

/** The most an attempt's log holds, the marker line included. */
export const LOG_LIMIT_BYTES = 16 * 1024 * 1024;
/** A line of standard output longer than this goes to the log as it is, without the formatter. */
const FORMAT_LINE_LIMIT = 1024 * 1024;

export const LOG_CUT_MARKER = `[output cut: this log keeps the first ${LOG_LIMIT_BYTES / 1024 / 1024} MiB of the attempt's output]\n`;

/** Turns one line of standard output (without its newline) into its line in the log, or drops it. */
export type OutputLineFormatter = (line: string) => string | null;

/** Bytes of `chunk` up to `room` that end on a whole UTF-8 character. */
function cutAtCharacter(chunk: Buffer, room: number): Buffer {
  let end = Math.min(room, chunk.length);
  while (end > 0 && end < chunk.length && (chunk[end] & 0xc0) === 0x80) end -= 1;
  return chunk.subarray(0, end);
}

/**
 * Writes one run's standard output and error to its log as they arrive, without holding the
 * service's loop: writes go out in order behind one another, and stop at the cap with a marker
 * line. The file is the user's alone (0600, in a 0700 folder) whatever the umask.
 */
export class AttemptLog {
  private written = 0;
  private cut = false;
  private lastByte = 0x0a;
  private pending: Promise<void> = Promise.resolve();
  private partial: Buffer[] = [];
  private partialBytes = 0;
  private rawLine = false;
  private closed = false;

  private constructor(
    private readonly fd: number,
    private readonly format: OutputLineFormatter | undefined,
  ) {}

  static open(file: string, format?: OutputLineFormatter): AttemptLog {
    const folder = path.dirname(file);
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    fs.chmodSync(folder, 0o700);
    const { O_WRONLY, O_CREAT, O_TRUNC, O_NOFOLLOW } = fs.constants;
    const fd = fs.openSync(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0o600);
    fs.fchmodSync(fd, 0o600);
    return new AttemptLog(fd, format);
  }

  /** Whether more output would still be written; once cut, nothing more is. */
  get accepting(): boolean {
    return !this.cut && !this.closed;
  }

  /** Standard error, as it came. The chunk may be a view of a reused buffer: it is copied. */
  stderr(view: Buffer): void {
    if (this.accepting) this.append(Buffer.from(view));
  }

  /** Standard output, line by line through the formatter when there is one; copied like stderr. */
  stdout(view: Buffer): void {
    if (!this.accepting) return;
    const chunk = Buffer.from(view);
    if (!this.format) return this.append(chunk);
    let start = 0;
    for (let newline = chunk.indexOf(0x0a); newline !== -1; newline = chunk.indexOf(0x0a, start)) {
      this.addPartial(chunk.subarray(start, newline));
      this.endLine();
      start = newline + 1;
    }
    if (start < chunk.length) this.addPartial(chunk.subarray(start));
  }

  /** Writes what is still pending and closes the file; resolves once it is all on disk. */
  async close(): Promise<void> {
    if (this.closed) return this.pending;
    if (this.partialBytes > 0) this.endLine(false);
    this.closed = true;
    await this.pending;
    await new Promise<void>((resolve) => fs.close(this.fd, () => resolve()));
  }

  private addPartial(piece: Buffer): void {
    if (this.rawLine) return this.append(piece);
    this.partial.push(piece);
    this.partialBytes += piece.length;
    if (this.partialBytes > FORMAT_LINE_LIMIT) {
      // Too long to be an event the formatter reads: it goes to the log as it came.
      this.rawLine = true;
      this.append(Buffer.concat(this.partial));
      this.partial = [];
      this.partialBytes = 0;
    }
  }

  private endLine(withNewline = true): void {
    if (this.rawLine) {
      this.rawLine = false;
      if (withNewline) this.append(Buffer.from('\n'));
      return;
    }
    const line = Buffer.concat(this.partial).toString('utf8');
    this.partial = [];
    this.partialBytes = 0;
    const formatted = this.format!(line);
    if (formatted !== null) this.append(Buffer.from(`${formatted}\n`));
  }

  private append(chunk: Buffer): void {
    if (this.cut || this.closed || chunk.length === 0) return;
    const room = LOG_LIMIT_BYTES - Buffer.byteLength(LOG_CUT_MARKER) - 1 - this.written;
    if (chunk.length <= room) return this.enqueue(chunk);
    this.cut = true;
    this.enqueue(cutAtCharacter(chunk, room));
    this.enqueue(Buffer.from(this.lastByte === 0x0a ? LOG_CUT_MARKER : `\n${LOG_CUT_MARKER}`));
  }

  private enqueue(chunk: Buffer): void {
    if (chunk.length === 0) return;
    this.written += chunk.length;
    this.lastByte = chunk[chunk.length - 1];
    this.pending = this.pending.then(() => writeAll(this.fd, chunk)).catch(() => undefined);
  }
}

/** Writes the whole buffer at the file's end; a failed write leaves the log short, never the run failed. */
function writeAll(fd: number, chunk: Buffer): Promise<void> {
  return new Promise((resolve, reject) => {
    fs.write(fd, chunk, 0, chunk.length, null, (error, bytes) => {
      if (error) return reject(error);
      if (bytes < chunk.length) return writeAll(fd, chunk.subarray(bytes)).then(resolve, reject);
      resolve();
    });
  });
}
