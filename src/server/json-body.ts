/**
 * The JSON body parser: Fastify's own (prototype-poisoning checks included), behind a depth
 * limit. A body nested thousands deep parses, but then overflows the stack wherever it is
 * stringified or walked again (a stored confirmation payload sits in every snapshot).
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { createError } from '../errors.js';

/** Objects and arrays nested deeper than this are refused. */
export const MAX_JSON_DEPTH = 64;

/** Whether the JSON text opens more than `limit` objects or arrays inside each other; a linear scan, no recursion. */
export function jsonDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const char = text.charCodeAt(i);
    if (inString) {
      if (char === 0x5c /* \ */) i += 1;
      else if (char === 0x22 /* " */) inString = false;
    } else if (char === 0x22) {
      inString = true;
    } else if (char === 0x7b /* { */ || char === 0x5b /* [ */) {
      depth += 1;
      if (depth > limit) return true;
    } else if (char === 0x7d /* } */ || char === 0x5d /* ] */) {
      depth -= 1;
    }
  }
  return false;
}

export function installJsonBodyParser(app: FastifyInstance): void {
  const parse = app.getDefaultJsonParser('error', 'error');
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser(
    'application/json',
    { parseAs: 'string' },
    (request: FastifyRequest, body: string | Buffer, done: (error: Error | null, value?: unknown) => void) => {
      const text = typeof body === 'string' ? body : body.toString('utf8');
      if (jsonDeeperThan(text, MAX_JSON_DEPTH)) {
        done(
          createError(
            'ERR_BODY_TOO_DEEP',
            `Request body is nested deeper than ${MAX_JSON_DEPTH} levels; send a flatter JSON body.`,
          ),
        );
        return;
      }
      parse(request, text, done);
    },
  );
}
