import fs from 'node:fs';
import path from 'node:path';
import { makeFolders, PRIVATE_DIR_MODE } from '../file-modes.js';
import type { InvocationPaths } from './invocation.js';

const SAFE_ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,199}$/;

/** The files of one run, with its live log of standard output and error. */
export interface AttemptFiles extends InvocationPaths {
  logFile: string;
}

function logFileOf(base: string, label: string): string {
  return path.join(base, `${label}.log`);
}

/**
 * The files of one adapter run, in `work/<task-id>/`: a fresh working folder per attempt, and
 * beside it (not inside, so the adapter's own files stay its own) the request file, the log and
 * a folder of its own for the result file: the sandbox lets the adapter write that folder, never
 * the task's folder, where the service writes.
 */
export function prepareAttemptFiles(hq: string, taskId: string, label: string): AttemptFiles {
  if (!SAFE_ID.test(taskId)) throw new Error(`Task id ${JSON.stringify(taskId)} cannot name a folder`);
  const base = path.join(path.resolve(hq), 'work', taskId);
  const workdir = path.join(base, label);
  fs.rmSync(workdir, { recursive: true, force: true });
  makeFolders(path.resolve(hq), ['work', taskId, label], PRIVATE_DIR_MODE);
  const resultFolder = path.join(base, `${label}.result`);
  fs.rmSync(resultFolder, { recursive: true, force: true });
  makeFolders(path.resolve(hq), ['work', taskId, `${label}.result`], PRIVATE_DIR_MODE);
  const resultFile = path.join(resultFolder, 'result.json');
  const logFile = logFileOf(base, label);
  fs.rmSync(logFile, { force: true });
  return {
    hq: path.resolve(hq),
    workdir,
    requestFile: path.join(base, `${label}.request.json`),
    resultFile,
    logFile,
  };
}

/** The live log of one attempt's output, beside its working folder. */
export function attemptLogFile(hq: string, taskId: string, attempt: number): string {
  return logFileOf(path.join(path.resolve(hq), 'work', taskId), `attempt-${attempt}`);
}

export function writeRequestFile(file: string, request: unknown): void {
  fs.writeFileSync(file, JSON.stringify(request, null, 2), { mode: 0o600 });
}
