import fs from 'node:fs';
import path from 'node:path';
import type { FastifyReply } from 'fastify';
import { openDocumentPath } from './document-paths.js';

const TYPES: Record<string, string> = {
  '.md': 'text/markdown; charset=utf-8',
  '.markdown': 'text/markdown; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.log': 'text/plain; charset=utf-8',
  '.csv': 'text/csv; charset=utf-8',
  '.json': 'application/json',
  '.pdf': 'application/pdf',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.zip': 'application/zip',
  '.patch': 'text/x-diff; charset=utf-8',
  '.diff': 'text/x-diff; charset=utf-8',
};

/**
 * `attachment; filename="…"; filename*=UTF-8''…`: an ASCII stand-in for old
 * clients and the exact name, percent-encoded as UTF-8, for everyone else.
 */
export function contentDisposition(name: string): string {
  let fallback = '';
  for (const char of name) {
    const code = char.codePointAt(0) ?? 0;
    fallback += code < 0x20 || code > 0x7e || char === '"' || char === '\\' || char === '%' ? '_' : char;
  }
  const encoded = encodeURIComponent(name).replace(
    /['()*]/g,
    (char) => `%${char.charCodeAt(0).toString(16).toUpperCase()}`,
  );
  return `attachment; filename="${fallback || 'download'}"; filename*=UTF-8''${encoded}`;
}

/** Streams one document file as an attachment; the path and then the open file are checked. */
export function sendDownload(hq: string, rawPath: unknown, reply: FastifyReply): FastifyReply {
  const document = openDocumentPath(hq, rawPath);
  const name = path.posix.basename(document.relative);
  const type = TYPES[path.extname(name).toLowerCase()] ?? 'application/octet-stream';
  // The checked open file itself, so nothing can be swapped in under its name meanwhile.
  const stream = fs.createReadStream(document.absolute, { fd: document.fd });
  return reply
    .header('content-type', type)
    .header('content-length', String(document.size))
    .header('content-disposition', contentDisposition(name))
    .header('x-content-type-options', 'nosniff')
    .header('cache-control', 'no-store')
    .send(stream);
}
