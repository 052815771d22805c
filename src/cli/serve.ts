/**
 * `serve` (internal): runs the service in this process. `start` launches it detached; the start
 * report goes back over the IPC channel, which is then closed.
 */
import path from 'node:path';
import { defaultUiSource } from '../server/ui.js';
import { preferredPort, serve, type ServeReport } from '../server/serve.js';
import { logError } from '../server/log.js';
import type { CliOptions } from './args.js';

export async function serveCommand(options: CliOptions): Promise<void> {
  process.on('uncaughtException', (error) => {
    logError('uncaught exception', error);
    // The pid file stays: only a stop someone asked for removes it, and a pid file whose
    // process is gone is what tells the desktop's watcher that the service died.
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
