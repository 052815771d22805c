/** The known agent programs the presets drive, by preset id. */
import { claudeCode, claudePermissionNote } from './presets/claude-code.js';
import { codex } from './presets/codex.js';
import type { PresetDriver } from './presets/driver.js';

export type { PresetDriver } from './presets/driver.js';

const DRIVERS: Record<string, PresetDriver> = { 'claude-code': claudeCode, codex };

export function presetDriver(presetId: string | null | undefined): PresetDriver | undefined {
  return presetId ? DRIVERS[presetId] : undefined;
}

/** Presets whose non-interactive contract the engine knows; any other preset cannot be used. */
export function knowsPresetContract(presetId: string): boolean {
  return presetId in DRIVERS;
}

/** The readable-line formatter of a preset's output stream, for the live output. */
export function presetLineFormatter(
  presetId: string | null | undefined,
): ((line: string) => string | null) | undefined {
  return presetDriver(presetId)?.formatLine;
}

/** What a preset's agent may do on its own in a run, for the adapter check; empty when nothing to say. */
export function presetRunNote(presetId: string | null | undefined, sandboxed: boolean): string {
  return presetId === 'claude-code' ? claudePermissionNote(sandboxed) : '';
}
