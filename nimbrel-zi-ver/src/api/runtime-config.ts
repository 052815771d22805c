import { apiBase, apiToken, inDesktopHost } from './globals';
import { host } from './host';

/** The result of `desktop_runtime_config` as the UI reads it; other members are ignored. */
export interface RuntimeConfigResult {
  apiBase?: string;
  api_base?: string;
  token?: string;
  hq?: string;
}

/** The one configuration call in flight, shared by every request that needs it. */
let inFlight: Promise<void> | null = null;

function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** Writes a configuration result into the window globals. */
export function applyRuntimeConfig(result: unknown): void {
  const record = (result !== null && typeof result === 'object' ? result : {}) as Record<string, unknown>;
  const base = optionalText(record.apiBase) ?? optionalText(record.api_base);
  const token = optionalText(record.token);
  const hq = optionalText(record.hq);
  if (base) window.__NIMBREL_API_BASE__ = base;
  if (token) window.__NIMBREL_TOKEN__ = token;
  const previous = window.__NIMBREL_DESKTOP_CONFIG__ ?? {};
  window.__NIMBREL_DESKTOP_CONFIG__ = {
    apiBase: base ?? previous.apiBase,
    token: token ?? previous.token,
    hq: hq ?? previous.hq,
    desktop: true,
  };
}

/**
 * Fetches the configuration from the host unless both token and base are known (or `force` is set).
 * At most one call is outstanding; a forced fetch that finds one in flight joins it.
 */
export async function ensureRuntimeConfig(force: boolean): Promise<void> {
  if (!force && apiToken() !== '' && apiBase() !== '') return;
  if (!inFlight) {
    inFlight = host
      .runtimeConfig()
      .then(applyRuntimeConfig)
      .finally(() => {
        inFlight = null;
      });
  }
  await inFlight;
}

/** Forced configuration fetch inside the desktop host; nothing outside it. */
export async function refreshRuntimeConfig(): Promise<void> {
  if (inDesktopHost()) await ensureRuntimeConfig(true);
}
