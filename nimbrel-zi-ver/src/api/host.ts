import './globals';

/** Calls a host command through the bridge; a rejection carries the host's own error value unchanged. */
export function invokeHost<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const core = window.__NIMBREL_HOST__?.core;
  const invoke = core?.invoke;
  if (typeof invoke !== 'function') {
    return Promise.reject(new Error('Nimbrel desktop API is unavailable.'));
  }
  try {
    return Promise.resolve(invoke.call(core, command, args)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The host-bridge operations; each invokes its host command with an empty argument object. */
export const host = {
  status: () => invokeHost('desktop_status'),
  runtimeConfig: () => invokeHost('desktop_runtime_config'),
  start: () => invokeHost('start_nimbrel'),
  stop: () => invokeHost('stop_nimbrel'),
  restart: () => invokeHost('restart_nimbrel'),
  openHqFolder: () => invokeHost('open_hq_folder'),
  openRuntimeLog: () => invokeHost('open_runtime_log'),
  copyDiagnostics: () => invokeHost('copy_diagnostics'),
};

export type HostClient = typeof host;
