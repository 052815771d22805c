/** What a command hands back to the entry point: an exit code and the texts to print. */
export interface CommandResult {
  code: number;
  stdout: string;
  stderr: string;
}

export function ok(stdout: string): CommandResult {
  return { code: 0, stdout, stderr: '' };
}

/** A failure: one line on standard error. */
export function fail(reason: string, code = 1): CommandResult {
  return { code, stdout: '', stderr: `${reason.replace(/\s*\n\s*/g, ' ').trim()}\n` };
}
