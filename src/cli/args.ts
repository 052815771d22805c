/** Parses `<start|stop|status|serve> --hq H [--host 127.0.0.1] [--json] [--source S]`. */
export const COMMANDS = ['start', 'stop', 'status', 'serve'] as const;
export type CommandName = (typeof COMMANDS)[number];

export interface CliOptions {
  command: CommandName;
  hq: string;
  host: string;
  json: boolean;
  source?: string;
}

export const USAGE = 'usage: zi-ver <start|stop|status> --hq <dir> [--host 127.0.0.1] [--json] [--source <dir>]';

export class UsageError extends Error {}

const VALUE_OPTIONS = new Set(['--hq', '--host', '--source']);

export function parseArgs(argv: readonly string[]): CliOptions {
  const [command, ...rest] = argv;
  if (command === undefined || !(COMMANDS as readonly string[]).includes(command)) {
    throw new UsageError(command === undefined ? 'No command given.' : `Unknown command "${command}".`);
  }
  const values = new Map<string, string>();
  let json = false;
  for (let i = 0; i < rest.length; i += 1) {
    const arg = rest[i] as string;
    if (arg === '--json') {
      json = true;
    } else if (VALUE_OPTIONS.has(arg)) {
      const value = rest[i + 1];
      if (value === undefined || value.trim() === '') throw new UsageError(`${arg} needs a value.`);
      values.set(arg, value);
      i += 1;
    } else {
      throw new UsageError(`Unknown argument "${arg}".`);
    }
  }
  const hq = values.get('--hq');
  if (hq === undefined) throw new UsageError('--hq is required.');
  const source = values.get('--source');
  return {
    command: command as CommandName,
    hq,
    host: values.get('--host') ?? '127.0.0.1',
    json,
    ...(source === undefined ? {} : { source }),
  };
}
