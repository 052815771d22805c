import type { Adapter } from '../store/index.js';
import { adapterEnvironment } from './adapter-env.js';
import { presetDriver } from './preset-drivers.js';
import type { ProcessSpec } from './process-runner.js';
import type { AdapterRequest } from './protocol.js';
import { runRules } from './run-sandbox.js';
import type { SandboxRules } from './sandbox.js';

export interface InvocationPaths {
  hq: string;
  workdir: string;
  requestFile: string;
  resultFile: string;
}

/**
 * How the request reaches the program in each input mode: `request_file` (a file named by the last
 * argument and NIMBREL_REQUEST_FILE), `prompt_stdin` (the prompt on standard input), `stdin_json`
 * (the request on standard input) and `argv_json` (the request as the last argument).
 */
export function buildInvocation(
  adapter: Adapter,
  request: AdapterRequest,
  paths: InvocationPaths,
  timeoutMs: number,
  secrets: readonly string[] = [],
  options: { sandboxed: boolean } = { sandboxed: false },
): ProcessSpec & { sandbox: SandboxRules } {
  const mode = adapter.protocol?.input_mode ?? 'request_file';
  // A preset's arguments depend on the attempt (its result file) and on the sandbox, so they are
  // built for each run rather than taken from the stored record.
  const driver = presetDriver(adapter.preset_id);
  const args = driver
    ? driver.args({ resultFile: paths.resultFile, sandboxed: options.sandboxed })
    : [...(adapter.args ?? [])];
  let stdin: string | undefined;
  const json = JSON.stringify(request);
  let usesFile = false;
  switch (mode) {
    case 'prompt_stdin':
      stdin = request.prompt;
      break;
    case 'stdin_json':
      stdin = json;
      break;
    case 'argv_json':
      args.push(json);
      break;
    default:
      usesFile = true;
      args.push(paths.requestFile);
  }
  const env = adapterEnvironment(
    process.env,
    paths.hq,
    {
      NIMBREL_TASK_ID: String(request.task.id ?? ''),
      NIMBREL_WORKDIR: paths.workdir,
      NIMBREL_RESULT_FILE: paths.resultFile,
      ...(usesFile ? { NIMBREL_REQUEST_FILE: paths.requestFile } : {}),
    },
    secrets,
  );
  const sandbox = runRules(adapter, request, paths, env.HOME);
  return { command: adapter.command, args, cwd: paths.workdir, env, stdin, timeoutMs, sandbox };
}
