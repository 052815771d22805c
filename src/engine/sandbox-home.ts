/** The parts of the person's home that the sandbox treats apart. */
import fs from 'node:fs';
import path from 'node:path';
import { makeFolders, PRIVATE_DIR_MODE } from '../file-modes.js';

/**
 * Files a shell or git runs or trusts on the person's behalf: never writable by an adapter. A
 * writable path that holds one (the whole home) is refused, since one that does not exist yet
 * could not be kept read-only without making it.
 */
const GUARDED_HOME_ENTRIES = [
  '.bashrc',
  '.bash_profile',
  '.bash_login',
  '.bash_logout',
  '.profile',
  '.zshrc',
  '.zshenv',
  '.zprofile',
  '.zlogin',
  '.config/fish',
  '.gitconfig',
  '.config/git',
  '.ssh',
];

/** The tool caches a build fills, each bound to the HQ's own folder so nothing lands in the person's. */
const TOOL_CACHES = ['.cache', '.npm'];

/** Where a preset agent keeps its login and sessions, relative to the home. */
const PRESET_STATE: Record<string, string[]> = {
  'claude-code': ['.claude', '.claude.json'],
  codex: ['.codex'],
};

export function guardedHomeEntries(home: string): string[] {
  return GUARDED_HOME_ENTRIES.map((entry) => path.join(home, entry));
}

/**
 * A preset's state in the home. A missing state folder is made, since the agent could not make it
 * in the read-only home; a missing file stays missing (the agent's login writes it).
 */
export function presetState(presetId: string | null | undefined, home: string | undefined): string[] {
  if (!presetId || !home) return [];
  return (PRESET_STATE[presetId] ?? []).map((entry) => {
    const target = path.join(home, entry);
    try {
      if (!entry.endsWith('.json')) fs.mkdirSync(target, { recursive: true, mode: PRIVATE_DIR_MODE });
    } catch {
      // A home that cannot take it leaves the agent without; its own error then says so.
    }
    return target;
  });
}

/**
 * The HQ's `tool-caches/<name>` folders for the home's cache folders. A target missing in the
 * home is made (empty), since the read-only home leaves bubblewrap nowhere to mount it.
 */
export function toolCacheBinds(hq: string, home: string): { source: string; target: string }[] {
  const binds: { source: string; target: string }[] = [];
  for (const entry of TOOL_CACHES) {
    try {
      const source = makeFolders(hq, ['tool-caches', entry.replace(/^\./, '')], PRIVATE_DIR_MODE);
      const target = path.join(home, entry);
      fs.mkdirSync(target, { recursive: true, mode: PRIVATE_DIR_MODE });
      if (fs.lstatSync(target).isDirectory()) binds.push({ source, target });
    } catch {
      // A cache that cannot be set up stays read-only; builds then fall back or fail visibly.
    }
  }
  return binds;
}
