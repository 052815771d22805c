import { refreshRuntimeConfig } from '../api/runtime-config';

export const REFRESH_ATTEMPTS = 8;
export const REFRESH_DELAY_MS = 300;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Up to 8 attempts, each a forced configuration fetch (inside the desktop host) and a full load; 300 ms
 * between attempts. Fails with the last attempt's error.
 */
export async function refreshWithRetry(fullLoad: () => Promise<void>): Promise<void> {
  let lastError: unknown;
  for (let attempt = 1; attempt <= REFRESH_ATTEMPTS; attempt += 1) {
    try {
      await refreshRuntimeConfig();
      await fullLoad();
      return;
    } catch (error) {
      lastError = error;
      if (attempt < REFRESH_ATTEMPTS) await wait(REFRESH_DELAY_MS);
    }
  }
  throw lastError;
}
