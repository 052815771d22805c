import { errorMessage, ServiceError, serviceErrorCode, serviceErrorMessage } from './errors';
import { apiBase, apiToken, inDesktopHost } from './globals';
import { ensureRuntimeConfig } from './runtime-config';

export interface RequestOptions {
  method?: string;
  body?: string | FormData;
  headers?: Record<string, string>;
}

const TOKEN_ERROR = 'Missing or invalid Runtime Control API token';

/** The URL of a path: absolute http(s) URLs unchanged, otherwise the API base and the path. */
export function resolveUrl(path: string): string {
  if (/^https?:/i.test(path)) return path;
  return apiBase() + (path.startsWith('/') ? path : `/${path}`);
}

/** The error for a request that could not be performed at all. */
function networkFailure(error: unknown, url: string): Error {
  const base = apiBase();
  return new Error(
    `Runtime Control API request failed: ${errorMessage(error)}. url=${url}; apiBase=${base || '(relative)'}; ${
      apiToken() ? 'token injected' : 'token missing'
    }`,
  );
}

/**
 * Fetches a path with the token header added when a token is known; a request that cannot be performed
 * at all fails with `networkFailure`.
 */
export async function fetchWithToken(
  path: string,
  init: { method: string; headers: Record<string, string>; body?: string | FormData },
): Promise<Response> {
  const headers = { ...init.headers };
  const token = apiToken();
  if (token) headers['x-nimbrel-token'] = token;
  const url = resolveUrl(path);
  try {
    return await fetch(url, { ...init, headers });
  } catch (error) {
    throw networkFailure(error, url);
  }
}

function withoutHeader(headers: Record<string, string>, name: string): Record<string, string> {
  return Object.fromEntries(Object.entries(headers).filter(([key]) => key.toLowerCase() !== name));
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((key) => key.toLowerCase() === name);
}

/** Parses a response body as JSON; an empty body or one that is not JSON counts as null. */
export async function readJson(response: Response): Promise<unknown> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return null;
  }
  if (text === '') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** An answer of the service: its JSON (null for a 304) and the status and ETag it came with. */
interface Answer {
  status: number;
  etag: string | null;
  data: unknown;
}

async function sendOnce(path: string, options: RequestOptions): Promise<Answer> {
  const headers = withoutHeader({ ...options.headers }, 'accept');
  headers.Accept = 'application/json';
  const { body } = options;
  const isForm = typeof FormData !== 'undefined' && body instanceof FormData;
  if (body !== undefined && !isForm && !hasHeader(headers, 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  const response = await fetchWithToken(path, { method: options.method ?? 'GET', headers, body });
  const etag = response.headers.get('etag');
  if (response.status === 304) return { status: 304, etag, data: null };
  const data = await readJson(response);
  if (response.status < 200 || response.status > 299) {
    const message = serviceErrorMessage(data) ?? `Request failed: ${response.status}`;
    throw new ServiceError(message, response.status, serviceErrorCode(data));
  }
  return { status: response.status, etag, data };
}

function isTokenError(error: unknown): boolean {
  return errorMessage(error).includes(TOKEN_ERROR);
}

/**
 * Sends a request; inside the desktop host it first makes sure the configuration is known, and a token
 * error there renews it and sends exactly once more.
 */
async function answer(path: string, options: RequestOptions): Promise<Answer> {
  const desktop = inDesktopHost();
  if (desktop) await ensureRuntimeConfig(false);
  try {
    return await sendOnce(path, options);
  } catch (error) {
    if (!desktop || !isTokenError(error)) throw error;
    await ensureRuntimeConfig(true);
    return await sendOnce(path, options);
  }
}

/** The request routine of every API operation but the download and the polled GETs: the answer's JSON. */
export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  return (await answer(path, options)).data as T;
}

/**
 * A GET that is polled: each call sends the ETag of the last answer, and resolves null when the service
 * says nothing changed (304). An unchanged poll then costs no parsing, no state and no render, which
 * keeps a window that polls for hours from piling up garbage. The tag is kept only from an answer that
 * was read, so a failed call changes nothing.
 */
export function pollingGet<T>(path: string): () => Promise<T | null> {
  let lastTag: string | null = null;
  return async () => {
    const headers: Record<string, string> = lastTag === null ? {} : { 'If-None-Match': lastTag };
    const reply = await answer(path, { method: 'GET', headers });
    if (reply.status === 304) return null;
    lastTag = reply.etag;
    return reply.data as T;
  };
}

/** The single `x-nimbrel-expected-version` header for a present, non-zero collection version. */
export function expectedVersionHeader(version?: number | string | null): Record<string, string> {
  if (version === undefined || version === null || version === '' || Number(version) === 0) return {};
  return { 'x-nimbrel-expected-version': String(version) };
}
