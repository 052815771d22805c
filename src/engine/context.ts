import type { Workspace } from '../workspace/context.js';
import type { DocumentIndex } from '../workspace/documents/index.js';
import type { Clock } from './clock.js';
import type { ProcessRunner } from './process-runner.js';

/** What every part of the engine works with; clock and runner are injected so tests can replace them. */
export interface EngineContext {
  workspace: Workspace;
  documents: DocumentIndex;
  clock: Clock;
  runner: ProcessRunner;
  /** Texts no adapter may see in its environment (the token). */
  secrets: readonly string[];
  /** Whether adapter processes run inside the sandbox; presets give their agents more room there. */
  sandboxed?: () => boolean;
}
