/**
 * Request gatekeeping: the Host check against DNS rebinding, the one allowed cross-origin caller
 * (the desktop web view) with its preflight, and the token check for the API.
 */
import { createHash, timingSafeEqual } from 'node:crypto';
import type { FastifyReply, FastifyRequest } from 'fastify';
import { createError, TOKEN_ERROR_MESSAGE } from '../errors.js';
import { EXPECTED_VERSION_HEADER } from '../workspace/versions.js';

/** The origin from which the desktop's web view loads the UI. */
export const DESKTOP_ORIGIN = 'nimbrel://localhost';
export const TOKEN_HEADER = 'x-nimbrel-token';
export const ALLOWED_METHODS = 'GET, POST, PATCH, OPTIONS';
/** `if-none-match`: the board poll asks whether anything changed since its last answer. */
export const ALLOWED_HEADERS = [TOKEN_HEADER, EXPECTED_VERSION_HEADER, 'content-type', 'if-none-match'].join(', ');
/** Response headers the web view's script may read: the download's file name, the board's tag. */
const EXPOSED_HEADERS = 'content-disposition, etag';

function localPort(request: FastifyRequest): number | undefined {
  return request.raw.socket.localPort;
}

/** Hosts under which this service may be addressed: only the loopback names with its own port. */
function allowedHosts(port: number): string[] {
  return [`127.0.0.1:${port}`, `localhost:${port}`];
}

/** Same-origin pages (the UI served at `/`) send these origins on their own requests. */
function sameOrigins(port: number): string[] {
  return allowedHosts(port).map((host) => `http://${host}`);
}

/** How many Host headers the request carried; Node keeps only the first of them. */
function hostHeaderCount(request: FastifyRequest): number {
  const raw = request.raw.rawHeaders;
  let count = 0;
  for (let i = 0; i < raw.length; i += 2) if (raw[i]?.toLowerCase() === 'host') count += 1;
  return count;
}

/**
 * The authority of an absolute-form request target ("http://host:port/path"), exactly as sent;
 * undefined for the usual origin-form ("/path"). HTTP lets that authority override the Host header.
 */
function targetAuthority(request: FastifyRequest): string | undefined {
  const target = request.raw.url ?? '';
  if (target.startsWith('/')) return undefined;
  const match = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)/.exec(target);
  if (!match) return undefined;
  // Only plain http reaches this service; any other scheme names some other server.
  return match[1].toLowerCase() === 'http' ? match[2].toLowerCase() : `${match[1]}://${match[2]}`;
}

function forbiddenHost(): Error {
  return createError(
    'ERR_FORBIDDEN_HOST',
    'Refused: the Host header must be 127.0.0.1 or localhost with this service’s port.',
  );
}

export function checkHost(request: FastifyRequest): void {
  // HTTP/1.1 answers a request with more than one Host with 400: which one counts is ambiguous.
  if (hostHeaderCount(request) > 1) {
    throw createError('ERR_BAD_REQUEST', 'Refused: the request carries more than one Host header.');
  }
  const port = localPort(request);
  const host = request.headers.host?.toLowerCase();
  if (port === undefined || host === undefined || !allowedHosts(port).includes(host)) throw forbiddenHost();
  // The request line's host wins over the Host header, so it must pass the same rule.
  const authority = targetAuthority(request);
  if (authority !== undefined && !allowedHosts(port).includes(authority)) throw forbiddenHost();
}

/**
 * Refuses foreign origins; for the desktop origin, adds the CORS headers. Requests without an
 * Origin (curl, the desktop's probes) and same-origin requests get no CORS headers.
 */
export function checkOrigin(request: FastifyRequest, reply: FastifyReply): void {
  const origin = request.headers.origin;
  if (origin === undefined) return;
  if (origin === DESKTOP_ORIGIN) {
    reply.header('access-control-allow-origin', DESKTOP_ORIGIN);
    reply.header('access-control-expose-headers', EXPOSED_HEADERS);
    reply.header('vary', 'Origin');
    return;
  }
  const port = localPort(request);
  if (port !== undefined && sameOrigins(port).includes(origin.toLowerCase())) return;
  throw createError('ERR_FORBIDDEN_ORIGIN', 'Refused: requests from this origin are not allowed.');
}

/** Answers a CORS preflight from the desktop origin (any other origin was refused before). */
export function answerPreflight(request: FastifyRequest, reply: FastifyReply): void {
  if (request.headers.origin !== DESKTOP_ORIGIN) {
    throw createError('ERR_FORBIDDEN_ORIGIN', 'Refused: requests from this origin are not allowed.');
  }
  reply
    .code(204)
    .header('access-control-allow-methods', ALLOWED_METHODS)
    .header('access-control-allow-headers', ALLOWED_HEADERS)
    .header('access-control-max-age', '600')
    .send();
}

function digest(value: string): Buffer {
  return createHash('sha256').update(value, 'utf8').digest();
}

/** Compares in constant time: both sides are hashed to equal length first. */
export function tokenMatches(given: string | undefined, expected: string): boolean {
  if (given === undefined || expected === '') return false;
  return timingSafeEqual(digest(given), digest(expected));
}

export function checkToken(request: FastifyRequest, token: string): void {
  const given = request.headers[TOKEN_HEADER];
  if (!tokenMatches(typeof given === 'string' ? given : undefined, token)) {
    throw createError('ERR_UNAUTHORIZED', `${TOKEN_ERROR_MESSAGE}.`);
  }
}
