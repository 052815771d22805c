import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createError } from '../errors.js';

/** The chooser program; tests name a stand-in through NIMBREL_DIRECTORY_CHOOSER. */
export function chooserProgram(): string {
  return process.env.NIMBREL_DIRECTORY_CHOOSER || 'zenity';
}

const CHOOSER_TIMEOUT_MS = 10 * 60 * 1000;

/**
 * Opens the desktop's directory chooser (zenity's directory selection) and
 * returns the chosen path. Cancelling, a missing chooser or a chooser that
 * cannot open a window each fail with a message saying so.
 */
export function selectDirectory(): Promise<{ path: string }> {
  const program = chooserProgram();
  return new Promise((resolve, reject) => {
    let stdout = '';
    let stderr = '';
    let child: ReturnType<typeof spawn>;
    try {
      child = spawn(program, ['--file-selection', '--directory', '--title=Choose a directory'], {
        shell: false,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
    } catch (error) {
      reject(createError('ERR_UNAVAILABLE', `The directory chooser could not start: ${(error as Error).message}`));
      return;
    }
    const timer = setTimeout(() => child.kill('SIGKILL'), CHOOSER_TIMEOUT_MS);
    child.stdout?.on('data', (chunk: Buffer) => {
      if (stdout.length < 64 * 1024) stdout += chunk.toString('utf8');
    });
    child.stderr?.on('data', (chunk: Buffer) => {
      if (stderr.length < 64 * 1024) stderr += chunk.toString('utf8');
    });
    child.on('error', (error: NodeJS.ErrnoException) => {
      clearTimeout(timer);
      reject(
        createError(
          'ERR_UNAVAILABLE',
          error.code === 'ENOENT'
            ? `The directory chooser is unavailable: ${program} is not installed. Type the path instead.`
            : `The directory chooser could not start: ${error.message}`,
        ),
      );
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const chosen = stdout.replace(/\r?\n$/, '');
      if (code === 0 && chosen.trim() !== '') {
        if (!chosen.startsWith('/')) {
          reject(
            createError('ERR_UNAVAILABLE', 'The directory chooser returned something that is not an absolute path.'),
          );
          return;
        }
        try {
          if (!fs.statSync(chosen).isDirectory()) throw new Error('not a directory');
        } catch {
          reject(createError('ERR_UNAVAILABLE', `The chosen path is not a directory: ${chosen}`));
          return;
        }
        resolve({ path: chosen });
      } else if (code === 1 && !/cannot open display/i.test(stderr)) {
        // zenity answers 1 for Cancel and for closing the window.
        reject(createError('ERR_UNAVAILABLE', 'No directory was chosen: the dialog was cancelled.'));
      } else {
        const detail = stderr.trim().split('\n').slice(-3).join(' ').slice(0, 400);
        reject(
          createError(
            'ERR_UNAVAILABLE',
            `The directory chooser failed (${signal ? `signal ${signal}` : `status ${code}`})${detail ? `: ${detail}` : ''}. Type the path instead.`,
          ),
        );
      }
    });
  });
}
