/** The one spawn wrapper and what is read from it, with real processes and real files. */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  spawnProcess,
  STDOUT_TAIL_BYTES,
  type ProcessOutcome,
  type ProcessSpec,
} from '../../src/engine/process-runner.ts';
import { answerFromStdout, readAttempt } from '../../src/engine/result-reader.ts';
import type { Adapter } from '../../src/store/index.ts';
import { tempDir } from './support.ts';

let dir: string;

before(() => {
  dir = tempDir('nimbrel-runner-');
});

after(() => {
  fs.rmSync(dir, { recursive: true, force: true });
});

function run(command: string, args: string[], more: Partial<ProcessSpec> = {}): Promise<ProcessOutcome> {
  return spawnProcess({ command, args, cwd: dir, env: process.env, timeoutMs: 10_000, ...more }).done;
}

const sh = (script: string, more: Partial<ProcessSpec> = {}) => run('/bin/sh', ['-c', script], more);

describe('starting a program', () => {
  const cases: Array<[string, () => [string, string[]], string, RegExp]> = [
    ['a program not on PATH', () => ['no-such-program-here', []], 'ENOENT', /no-such-program-here was not found/],
    [
      'a file that is not executable',
      () => {
        const file = path.join(dir, 'plain.txt');
        fs.writeFileSync(file, 'echo hi\n', { mode: 0o644 });
        return [file, []];
      },
      'EACCES',
      /is not executable/,
    ],
    [
      'an argument over the kernel limit',
      () => ['/bin/echo', ['x'.repeat(200_000)]],
      'E2BIG',
      /one argument is 200000 bytes, over the limit of 131071/,
    ],
  ];
  for (const [name, make, code, message] of cases) {
    it(`refuses ${name} before any fork`, async () => {
      const [command, args] = make();
      const { end } = await run(command, args);
      assert.equal(end.kind, 'spawn_failed');
      assert.ok(end.kind === 'spawn_failed');
      assert.equal(end.code, code);
      assert.match(end.message, message);
    });
  }
});

describe('output', () => {
  it('keeps a bounded tail of standard output and reads the answer on its last line', async () => {
    const outcome = await sh(`head -c 6000000 /dev/zero | tr '\\0' 'x'; printf '\\n{"summary":"made it"}\\n'`);
    assert.equal(outcome.stdoutBytes, 6_000_000 + Buffer.byteLength(`\n{"summary":"made it"}\n`));
    assert.ok(Buffer.byteLength(outcome.stdout) <= STDOUT_TAIL_BYTES);
    assert.deepEqual(answerFromStdout(outcome), { value: { summary: 'made it' } });
  });

  it('refuses an answer line longer than the tail, instead of reading half of it', async () => {
    const outcome = await sh(`printf 'log\\n{"output":"'; head -c 5000000 /dev/zero | tr '\\0' 'x'; printf '"}\\n'`);
    const answer = answerFromStdout(outcome);
    assert.ok(answer && 'refused' in answer);
    assert.match(answer.refused, /longer than 1 MiB; write an answer that large to the result file/);
  });

  it('logs output as it arrives through the line formatter, and keeps the raw output for the result', async () => {
    const logFile = path.join(dir, 'formatted', 'attempt-1.log');
    const formatOutputLine = (line: string) => (line.startsWith('{') ? null : `> ${line}`);
    const outcome = await sh(`echo one; echo two >&2; echo '{"summary":"raw"}'; printf tail`, {
      logFile,
      formatOutputLine,
    });
    const log = fs.readFileSync(logFile, 'utf8');
    assert.match(log, /^> one\n/);
    assert.match(log, /two\n/);
    assert.match(log, /> tail\n$/);
    assert.doesNotMatch(log, /summary/);
    assert.equal(outcome.stdout, 'one\n{"summary":"raw"}\ntail');
  });

  it('creates the log for the user alone whatever the umask', async () => {
    const logFile = path.join(dir, 'private', 'task', 'attempt-1.log');
    const before = process.umask(0);
    try {
      await sh('echo hello', { logFile });
    } finally {
      process.umask(before);
    }
    assert.equal(fs.statSync(logFile).mode & 0o777, 0o600);
    assert.equal(fs.statSync(path.dirname(logFile)).mode & 0o777, 0o700);
  });
});

describe('the result file', () => {
  const adapter = { id: 'fake', protocol: { output_mode: 'result_file' }, preset_id: null } as unknown as Adapter;
  const exited: ProcessOutcome = {
    end: { kind: 'exited', code: 0 },
    stdout: '',
    stdoutBytes: 0,
    stderrTail: '',
    startedAt: 0,
    endedAt: 0,
  };
  const cases: Array<[string, (file: string) => void, RegExp | null]> = [
    ['a plain answer', (file) => fs.writeFileSync(file, '{"summary":"fine"}'), null],
    ['a FIFO', (file) => execFileSync('mkfifo', [file]), /is a FIFO \(named pipe\), not a regular file/],
    ['a folder', (file) => fs.mkdirSync(file), /is a folder, not a regular file/],
    ['a link', (file) => fs.symlinkSync('/etc/hostname', file), /is a symbolic link, not a regular file/],
    [
      'a file over 16 MiB',
      (file) => fs.truncateSync((fs.writeFileSync(file, ''), file), 16 * 1024 * 1024 + 1),
      /is 16777217 bytes, over the limit of 16 MiB/,
    ],
    [
      'an answer 65 levels deep',
      (file) => fs.writeFileSync(file, `{"x":${'['.repeat(64)}${']'.repeat(64)}}`),
      /^result nested too deeply$/,
    ],
    ['not written', () => undefined, /no valid JSON result in the result file \(it was not written\)/],
  ];
  for (const [name, make, reason] of cases) {
    it(`reads ${name}${reason ? ' as a failure that says why' : ''}`, async () => {
      const file = path.join(dir, `result-${name.replaceAll(' ', '-')}.json`);
      make(file);
      const result = await readAttempt(adapter, exited, file, 60);
      if (reason) assert.match('failure' in result ? result.failure : 'read', reason);
      else assert.equal('summary' in result && result.summary, 'fine');
    });
  }

  it('reads an answer 64 levels deep', async () => {
    const file = path.join(dir, 'depth-64.json');
    fs.writeFileSync(file, `{"summary":"deep enough","x":${'['.repeat(63)}${']'.repeat(63)}}`);
    const result = await readAttempt(adapter, exited, file, 60);
    assert.equal('summary' in result && result.summary, 'deep enough');
  });
});
