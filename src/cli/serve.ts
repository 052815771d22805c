/**
 * `serve` (internal): runs the service in this process. `start` launches it detached; the start
 * report goes back over the IPC channel, which is then closed.
 */
import path from 'node:path';
import { defaultUiSource } from '../server/ui.js';
import { preferredPort, serve, type ServeReport } from '../server/serve.js';
import { logError } from '../server/log.js';
import { removePidFileIfOwn, runtimePaths } from '../runtime-files.js';
import type { CliOptions } from './args.js';

export async function serveCommand(options: CliOptions): Promise<void> {
  process.on('uncaughtException', (error) => {
    logError('uncaught exception', error);
    // Leave no pid file that would make a dead service look alive to the next reader.
    removePidFileIfOwn(runtimePaths(options.hq), process.pid);
    process.exit(1);
  });
  process.on('unhandledRejection', (error) => logError('unhandled rejection', error));
  const report = (message: ServeReport) => {
    if (process.send) {
      process.send(message, () => process.disconnect?.());
    }
  };
  const source = options.source === undefined ? defaultUiSource() : path.resolve(options.source);
  await serve(
    { hq: path.resolve(options.hq), host: options.host, preferredPort: preferredPort(), ...(source ? { source } : {}) },
    report,
  );
}
