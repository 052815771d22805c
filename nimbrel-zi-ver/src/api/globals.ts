/** The window globals through which the desktop host hands the UI its connection settings. */

export interface DesktopConfig {
  apiBase?: string;
  token?: string;
  hq?: string;
  desktop?: boolean;
}

export type HostInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface HostBridge {
  core?: { invoke?: HostInvoke };
}

declare global {
  interface Window {
    __NIMBREL_API_BASE__?: string | null;
    __NIMBREL_TOKEN__?: string | null;
    __NIMBREL_DESKTOP_CONFIG__?: DesktopConfig | null;
    __NIMBREL_HOST__?: HostBridge | null;
    __NIMBREL_HOST_INTERNALS__?: unknown;
  }
}

function isSet<T>(value: T | null | undefined): value is T {
  return value !== null && value !== undefined;
}

/** The API base URL, read afresh at every use; one trailing "/" is dropped. */
export function apiBase(): string {
  const base = isSet(window.__NIMBREL_API_BASE__)
    ? window.__NIMBREL_API_BASE__
    : (window.__NIMBREL_DESKTOP_CONFIG__?.apiBase ?? '');
  return String(base).replace(/\/$/, '');
}

/** The access token of the Runtime Control API, read afresh at every use. */
export function apiToken(): string {
  const token = isSet(window.__NIMBREL_TOKEN__)
    ? window.__NIMBREL_TOKEN__
    : (window.__NIMBREL_DESKTOP_CONFIG__?.token ?? '');
  return String(token);
}

/** True when the host-bridge marker is present: the page runs inside the desktop host. */
export function inDesktopHost(): boolean {
  return (
    isSet(window.__NIMBREL_HOST_INTERNALS__) || typeof window.__NIMBREL_HOST__?.core?.invoke === 'function'
  );
}
