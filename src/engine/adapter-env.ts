import path from 'node:path';

/** Variable prefixes the service keeps for itself; none of them reaches an adapter. */
const SERVICE_PREFIXES = ['NIMBREL_', 'VELMORA_'];

export interface ProtocolVariables {
  NIMBREL_TASK_ID: string;
  NIMBREL_WORKDIR: string;
  NIMBREL_RESULT_FILE: string;
  NIMBREL_REQUEST_FILE?: string;
}

function pointsInto(value: string, folder: string): boolean {
  return value.split(path.delimiter).some((part) => part === folder || part.startsWith(folder + path.sep));
}

/**
 * The environment of an adapter run: the service's own environment less the service's variables
 * and anything that points into the HQ's runtime folder (where the token lives), plus the protocol
 * variables. The token itself is never in the service's environment to begin with.
 */
export function adapterEnvironment(
  base: NodeJS.ProcessEnv,
  hq: string,
  protocol: ProtocolVariables,
  secrets: readonly string[] = [],
): NodeJS.ProcessEnv {
  const runtimeFolder = path.join(path.resolve(hq), 'runtime');
  const env: NodeJS.ProcessEnv = {};
  for (const [key, value] of Object.entries(base)) {
    if (value === undefined) continue;
    if (SERVICE_PREFIXES.some((prefix) => key.toUpperCase().startsWith(prefix))) continue;
    if (pointsInto(value, runtimeFolder)) continue;
    if (secrets.some((secret) => secret !== '' && value.includes(secret))) continue;
    env[key] = value;
  }
  for (const [key, value] of Object.entries(protocol)) if (value !== undefined) env[key] = value;
  return env;
}
