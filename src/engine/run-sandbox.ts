/** What an adapter process may see and write, from what its request names. */
import path from 'node:path';
import type { Adapter } from '../store/index.js';
import type { InvocationPaths } from './invocation.js';
import type { AdapterRequest } from './protocol.js';
import { branchRules } from './repository/branch-sandbox.js';
import { presetState } from './sandbox-home.js';
import type { Workplace } from './workplace.js';
import { NO_ACCESS, type SandboxRules } from './sandbox.js';

/** Where an adapter may write beyond its run: its preset agent's state, or a custom adapter's `writable_paths`. */
export function adapterShared(
  adapter: Pick<Adapter, 'preset_id' | 'writable_paths'>,
  home: string | undefined,
): string[] {
  return [...presetState(adapter.preset_id, home), ...(adapter.writable_paths ?? [])];
}

/**
 * A run's rules: its request, context pack and inputs to read; its work folder and the folder of
 * its result file to write. A run in a repository adds git's data for its branch (`gitRules`).
 */
export function runRules(
  adapter: Adapter,
  request: Pick<AdapterRequest, 'context_pack_path' | 'inputs'>,
  paths: InvocationPaths,
  home: string | undefined,
): SandboxRules {
  const pack = request.context_pack_path ? [path.resolve(paths.hq, request.context_pack_path)] : [];
  return {
    visible: [paths.requestFile, ...pack, ...request.inputs.map((input) => input.path)],
    writable: [paths.workdir, path.dirname(paths.resultFile)],
    shared: adapterShared(adapter, home),
    guarded: [],
  };
}

/** An adapter's health check: nothing of the HQ, only what the adapter itself may write. */
export function checkRules(
  adapter: Pick<Adapter, 'preset_id' | 'writable_paths'> | null,
  home: string | undefined,
): SandboxRules {
  return adapter ? { ...NO_ACCESS, shared: adapterShared(adapter, home) } : NO_ACCESS;
}

/** Both sets of rules together. */
export function joinRules(first: SandboxRules, second: SandboxRules): SandboxRules {
  return {
    visible: [...first.visible, ...second.visible],
    writable: [...first.writable, ...second.writable],
    shared: [...first.shared, ...second.shared],
    guarded: [...first.guarded, ...second.guarded],
  };
}

/**
 * What the run's workplace adds: in a repository, git's data for the task's branch; a plain
 * product folder is shown, and stays read-only even inside a writable path.
 */
export function workplaceRules(workplace: Workplace): SandboxRules {
  if (workplace.repository) return branchRules(workplace.repository, workplace.workdir);
  const folder = workplace.productFolder;
  return folder ? { ...NO_ACCESS, visible: [folder], guarded: [folder] } : NO_ACCESS;
}
