import type { FastifyRequest } from 'fastify';
import { invalid, versionConflict } from '../errors.js';
import type { Collection, Store } from '../store/index.js';

export const EXPECTED_VERSION_HEADER = 'x-nimbrel-expected-version';

/** The expected version sent with an edit; absent when the client sent none. */
export function expectedVersionOf(request: FastifyRequest): number | undefined {
  const raw = request.headers[EXPECTED_VERSION_HEADER];
  if (raw === undefined || raw === '') return undefined;
  const value = Array.isArray(raw) ? raw[0] : raw;
  if (!/^\d{1,15}$/.test(value.trim())) {
    throw invalid(`${EXPECTED_VERSION_HEADER} must be a whole number, got "${value.slice(0, 40)}".`);
  }
  return Number(value.trim());
}

/** Refuses the edit when its expected version is not the collection's current one. */
export function assertVersion(store: Store, collection: Collection, expected: number | undefined): void {
  if (expected === undefined) return;
  const current = store.version(collection);
  if (expected !== current) throw versionConflict(collection, expected, current);
}
