/**
 * The service's log: one line per event on standard output, which the CLI points at
 * `runtime/zi-ver.log`. Every line passes through `redact`, so a registered secret (the token)
 * can never reach the file, whatever a message or a stack trace happens to contain.
 */
const secrets = new Set<string>();

export function registerSecret(secret: string): void {
  if (secret.length > 0) secrets.add(secret);
}

export function redact(text: string): string {
  let result = text;
  for (const secret of secrets) result = result.split(secret).join('[redacted]');
  return result;
}

export type LogWriter = (line: string) => void;

let writer: LogWriter = (line) => {
  process.stdout.write(line);
};

/** Tests and embedders may capture the log instead of writing to standard output. */
export function setLogWriter(next: LogWriter): void {
  writer = next;
}

export function log(message: string): void {
  const oneLine = redact(message).replace(/\r?\n/g, ' | ');
  writer(`${new Date().toISOString()} ${oneLine}\n`);
}

export function logError(context: string, error: unknown): void {
  const detail = error instanceof Error ? (error.stack ?? error.message) : String(error);
  log(`${context}: ${detail}`);
}
