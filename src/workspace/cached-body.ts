/**
 * A JSON body kept, with its compressed forms, for as long as what it was built from stays the
 * same. The UI polls every 2 s and most polls change nothing: those are answered with the bytes
 * (and the compression) of the first.
 */
import { randomBytes } from 'node:crypto';
import { Readable } from 'node:stream';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);

export type Encoding = 'br' | 'gzip';

/** Below this size compression saves less than it costs. */
const MIN_COMPRESS_BYTES = 1024;
const ENCODERS: Record<Encoding, (body: Buffer) => Promise<Buffer>> = {
  // Quality 5 compresses JSON nearly as well as the default 11 at a small part of its time.
  br: (body) => brotli(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 5 } }),
  gzip: (body) => gzip(body, { level: 6 }),
};

/** A per-process tag, so that an ETag from an earlier run of the service never matches. */
const RUN_TAG = randomBytes(4).toString('hex');

/**
 * The JSON is kept as the pieces it was built from, never copied into one buffer: after a change
 * only the re-encoded members are new memory, and writing a large fresh buffer costs more than
 * building the body (every page of it is touched for the first time).
 */
export interface Body {
  parts: readonly Buffer[];
  /** Bytes of the JSON. */
  length: number;
  etag: string;
  /** The JSON as a stream of its pieces. */
  stream(): Readable;
  encoded(encoding: Encoding): Promise<Buffer>;
}

export class CachedBody {
  private key: string | undefined;
  private body: Body | undefined;
  private builds = 0;

  /** The body for `key`: the kept one when the key is unchanged, else `build()`'s. */
  get(key: string, build: () => Buffer[]): Body {
    if (this.body && this.key === key) return this.body;
    this.builds += 1;
    const parts = build();
    const encodings = new Map<Encoding, Promise<Buffer>>();
    this.key = key;
    this.body = {
      parts,
      length: parts.reduce((sum, part) => sum + part.length, 0),
      etag: `"${RUN_TAG}-${this.builds}"`,
      stream: () => Readable.from(parts, { objectMode: false }),
      encoded(encoding) {
        let pending = encodings.get(encoding);
        if (!pending) {
          pending = ENCODERS[encoding](Buffer.concat(parts));
          encodings.set(encoding, pending);
        }
        return pending;
      },
    };
    return this.body;
  }
}

/**
 * The members of a JSON object, each kept as encoded bytes under the key it was built for, so
 * that a change to one collection re-encodes that member only and the body reuses the rest.
 */
export class MemberCache {
  private readonly members = new Map<string, { key: string | number; parts: Buffer[] }>();

  /** `"name":<build()>` as bytes (or pieces), built again only when `key` differs from the last one. */
  member(name: string, key: string | number, build: () => string | Buffer | Buffer[]): Buffer[] {
    const kept = this.members.get(name);
    if (kept && kept.key === key) return kept.parts;
    const value = build();
    const parts =
      typeof value === 'string'
        ? [Buffer.from(`${JSON.stringify(name)}:${value}`, 'utf8')]
        : [Buffer.from(`${JSON.stringify(name)}:`, 'utf8'), ...(Array.isArray(value) ? value : [value])];
    this.members.set(name, { key, parts });
    return parts;
  }
}

/** A JSON object from encoded members, as its pieces in order. */
export function jsonObject(members: Buffer[][]): Buffer[] {
  const parts: Buffer[] = [OPEN];
  members.forEach((member, index) => {
    if (index > 0) parts.push(COMMA);
    parts.push(...member);
  });
  parts.push(CLOSE);
  return parts;
}

const OPEN = Buffer.from('{');
const COMMA = Buffer.from(',');
const CLOSE = Buffer.from('}');

/** The best encoding the client accepts (`Accept-Encoding`), or undefined for none. */
export function acceptedEncoding(header: string | undefined, size: number): Encoding | undefined {
  if (!header || size < MIN_COMPRESS_BYTES) return undefined;
  const accepted = new Set<string>();
  for (const part of header.toLowerCase().split(',')) {
    const [name = '', ...params] = part.trim().split(';');
    const q = params.map((param) => /^\s*q=([\d.]+)\s*$/.exec(param)?.[1]).find((value) => value !== undefined);
    if (q === undefined || Number(q) > 0) accepted.add(name.trim());
  }
  if (accepted.has('br')) return 'br';
  if (accepted.has('gzip')) return 'gzip';
  return undefined;
}
