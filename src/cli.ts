/**
 * Nimbrel ZI Ver's command line: `start`, `stop` and `status` for one HQ.
 *   node --import tsx src/cli.ts <start|stop|status> --hq H [--host 127.0.0.1] [--json] [--source S]
 */
import { parseArgs, USAGE, UsageError, type CliOptions } from './cli/args.js';
import { fail, type CommandResult } from './cli/result.js';
import { serveCommand } from './cli/serve.js';
import { startCommand } from './cli/start.js';
import { statusCommand } from './cli/status.js';
import { stopCommand } from './cli/stop.js';

async function runCommand(options: CliOptions): Promise<CommandResult> {
  switch (options.command) {
    case 'start':
      return startCommand(options);
    case 'stop':
      return stopCommand(options);
    case 'status':
      return statusCommand(options);
    case 'serve':
      await serveCommand(options);
      return { code: process.exitCode === undefined ? 0 : Number(process.exitCode), stdout: '', stderr: '' };
  }
}

async function main(argv: readonly string[]): Promise<void> {
  let result: CommandResult;
  try {
    result = await runCommand(parseArgs(argv));
  } catch (error) {
    result =
      error instanceof UsageError
        ? fail(`${error.message} ${USAGE}`, 2)
        : fail(`Nimbrel ZI Ver: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (result.stdout) process.stdout.write(result.stdout);
  if (result.stderr) process.stderr.write(result.stderr);
  process.exitCode = result.code;
}

await main(process.argv.slice(2));
