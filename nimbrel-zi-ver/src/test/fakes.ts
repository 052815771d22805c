import { vi } from 'vitest';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

type Reply = Response | Error | ((request: RecordedRequest) => Response | Error | Promise<Response | Error>);

/** A fake `fetch` that records every request and answers from a queue of replies (the last one repeats). */
export function fakeFetch(...replies: Reply[]) {
  const requests: RecordedRequest[] = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const request: RecordedRequest = {
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body,
    };
    requests.push(request);
    const reply = replies.length > 1 ? replies.shift()! : replies[0];
    const outcome = typeof reply === 'function' ? await reply(request) : reply;
    if (outcome instanceof Error) throw outcome;
    return outcome.clone();
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, fetchMock };
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json', ...headers },
  });
}

export function text(body: string, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(body === '' ? null : body, { status, headers });
}

export function serviceError(message: string, status: number): Response {
  return json({ error: { code: 'ERR', message } }, status);
}

/** Installs a fake host bridge whose commands answer from the given handlers. */
export function fakeHost(handlers: Record<string, (args: unknown) => unknown> = {}) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    const handler = handlers[command];
    if (!handler) throw `unknown command ${command}`;
    return handler(args);
  });
  window.__NIMBREL_HOST__ = { core: { invoke } };
  window.__NIMBREL_HOST_INTERNALS__ = {};
  return invoke;
}
