#!/usr/bin/env node
// A stand-in adapter for the engine's tests. Flags choose its behaviour:
//   --behave=report|crash|invalid|blocked|fail-verdict|fail-once|hang|hang-with-child|hang-once|spec|bad-spec
//            |edit-repo|edit-blocked|edit-fail-once|edit-hang   (edit-*: change the product's files in the workdir)
//            |list-spec|wrong-spec|no-change|edit-block-then-report|spec-probe
//     spec-probe: a spec whose context tells what it saw of the product's folder and whether it
//     could write there
//     list-spec: answers a spec whose texts are lists and whose lists are single texts;
//     wrong-spec: a spec whose scope is a number; no-change: reports without touching anything;
//     edit-hang: edits the checkout, starts a child and hangs (for a stop)
//            |fifo|keep-pipe|flood|deep|wait-for-go|setsid-child|peek|accents
//     fifo: makes the result file a FIFO and exits; keep-pipe: answers, leaves a child holding
//     stdout and exits; flood: prints --megabytes of noise, then answers; deep: answers with a
//     value nested 200,000 deep; wait-for-go: prints a line, waits for the file go beside its
//     folder, prints another and answers; setsid-child: starts `setsid sleep --sleep-for` and
//     answers; peek: answers with what it sees of the HQ; accents: prints 40,000 times "é€"
//     (two and three bytes in UTF-8) on one line, then answers
//   --output=stdout|result_file   where the result goes (stdout prints a log line first)
//   --log=FILE      appends {task, attempt, mode, start, end, pid} as one JSON line per run
//   --sleep=MS      waits before answering
//   --cost=USD      the cost the result reports
//   --dump=FILE     writes its environment and arguments as JSON
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const start = Date.now();
const args = process.argv.slice(2);
const flag = (name, fallback = '') => {
  const found = args.find((arg) => arg.startsWith(`--${name}=`));
  return found ? found.slice(name.length + 3) : fallback;
};
const behave = flag('behave', 'report');
const positional = args.filter((arg) => !arg.startsWith('--'));
const last = positional[positional.length - 1];

function parse(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

function readRequest() {
  if (last !== undefined && parse(last)) return { mode: 'argv_json', request: parse(last) };
  if (process.env.NIMBREL_REQUEST_FILE) {
    if (last !== process.env.NIMBREL_REQUEST_FILE) throw new Error('the request file is not the last argument');
    return { mode: 'request_file', request: parse(fs.readFileSync(last, 'utf8')) };
  }
  const input = fs.readFileSync(0, 'utf8');
  const json = parse(input);
  if (json) return { mode: 'stdin_json', request: json };
  return { mode: 'prompt_stdin', request: { prompt: input, attempt: Number(flag('attempt', '1')) } };
}

const { mode, request } = readRequest();
const attempt = request.attempt ?? 1;
const taskId = process.env.NIMBREL_TASK_ID;
if (flag('dump'))
  fs.writeFileSync(flag('dump'), JSON.stringify({ env: process.env, argv: process.argv, cwd: process.cwd() }));

function finish(result, code = 0) {
  if (flag('log')) {
    const entry = { task: taskId, attempt, mode, start, end: Date.now(), pid: process.pid };
    fs.appendFileSync(flag('log'), `${JSON.stringify(entry)}\n`);
  }
  if (result !== undefined) {
    const text = typeof result === 'string' ? result : JSON.stringify(result);
    if (flag('output') === 'result_file') fs.writeFileSync(process.env.NIMBREL_RESULT_FILE, text);
    // Standard output is a socket: exit once the write is through, or its end is lost.
    else return process.stdout.write(`working on ${taskId}\n${text}\n`, () => process.exit(code));
  }
  process.exit(code);
}

/** Changes a checkout the way an agent does: edits a tracked file, adds one, leaves an ignored one. */
function editCheckout(workdir) {
  fs.appendFileSync(path.join(workdir, 'README.md'), `changed by attempt ${attempt}\n`);
  fs.mkdirSync(path.join(workdir, 'notes'), { recursive: true });
  fs.writeFileSync(path.join(workdir, 'notes', `attempt-${attempt}.txt`), `notes of attempt ${attempt}\n`);
  fs.mkdirSync(path.join(workdir, 'build'), { recursive: true });
  fs.writeFileSync(path.join(workdir, 'build', 'out.bin'), 'ignored build output\n');
}

function answer() {
  const workdir = process.env.NIMBREL_WORKDIR;
  switch (behave) {
    case 'edit-repo':
      editCheckout(workdir);
      return finish({ summary: `Edited the product for ${taskId}`, files: [`notes/attempt-${attempt}.txt`] });
    case 'edit-blocked':
      editCheckout(workdir);
      return finish({ status: 'blocked', blocked_reason: 'needs a decision on the API' });
    case 'edit-fail-once':
      editCheckout(workdir);
      if (attempt === 1) return finish(undefined, 2);
      return finish({ summary: `Second attempt saw ${fs.readdirSync(path.join(workdir, 'notes')).join(', ')}` });
    case 'edit-hang': {
      editCheckout(workdir);
      const child = spawn('sleep', ['600'], { stdio: 'ignore' });
      fs.writeFileSync(path.join(workdir, '..', 'grandchild.pid'), String(child.pid));
      return setTimeout(() => undefined, 600_000);
    }
    case 'edit-block-then-report':
      if (fs.existsSync(path.join(workdir, 'notes', 'attempt-1.txt'))) {
        return finish({ summary: `Continued from the branch for ${taskId}` });
      }
      editCheckout(workdir);
      return finish({
        status: 'blocked',
        summary: 'Drafted the notes',
        blocked_reason: 'needs a decision on the API',
      });
    case 'no-change':
      return finish({ summary: `Nothing needed changing for ${taskId}`, files: ['README.md'] });
    case 'spec-probe': {
      const folder = request.product?.asset_uri ?? '';
      let write = 'wrote';
      try {
        fs.writeFileSync(path.join(folder, 'ceo-was-here.txt'), 'x');
      } catch (error) {
        write = String(error.code);
      }
      const seen = fs.readdirSync(folder).sort().join(',');
      const named = String(request.prompt).includes(`The product's files are in ${folder}.`);
      return finish({ summary: 'probed', spec: { goal: 'Probe', context: `${seen}|${write}|${named}` } });
    }
    case 'list-spec':
      return finish({
        summary: 'spec written',
        spec: {
          goal: ['Ship the export', 'in CSV'],
          context: ['Users asked for it.', 'Support has three tickets.'],
          scope: 'the export button',
          acceptance_criteria: ['a CSV downloads'],
        },
      });
    case 'wrong-spec':
      return finish({ summary: 'spec written', spec: { goal: 'A goal', scope: 42 } });
    case 'crash':
      process.stderr.write('boom: the adapter crashed\n');
      return finish(undefined, 3);
    case 'invalid':
      return finish('this is not json');
    case 'blocked':
      return finish({ status: 'blocked', blocked_reason: 'needs the staging password' });
    case 'fail-verdict':
      return finish({ status: 'failed', failure_reason: 'the spec cannot be met' });
    case 'fail-once':
      if (attempt === 1) {
        process.stderr.write('first attempt fails\n');
        return finish(undefined, 2);
      }
      break;
    case 'hang':
      return setTimeout(() => undefined, 600_000);
    case 'hang-once':
      if (attempt > 1) break;
    // falls through: the first attempt hangs with a child
    case 'hang-with-child': {
      const child = spawn('sleep', ['600'], { stdio: 'ignore' });
      fs.writeFileSync(path.join(workdir, '..', 'grandchild.pid'), String(child.pid));
      return setTimeout(() => undefined, 600_000);
    }
    case 'spec':
      return finish({
        summary: 'spec written',
        cost_usd: Number(flag('cost', '0')),
        spec: {
          goal: `Goal from the CEO for ${taskId}`,
          scope: ['first CEO item', 'second CEO item'],
          acceptance_criteria: ['the CEO can check it'],
          assignee_employee_id: flag('assignee') || undefined,
        },
      });
    case 'bad-spec':
      return finish({ summary: 'no spec here' });
    case 'fifo':
      execFileSync('mkfifo', [process.env.NIMBREL_RESULT_FILE]);
      return finish(undefined);
    case 'keep-pipe':
      spawn('sleep', ['30'], { stdio: ['ignore', 'inherit', 'ignore'] }).unref();
      break;
    case 'flood':
      return flood(Number(flag('megabytes', '20')));
    case 'deep': {
      const depth = 200_000;
      return finish(`{"summary":"deep","output":${'['.repeat(depth)}${']'.repeat(depth)}}`);
    }
    case 'wait-for-go':
      process.stdout.write(`first line of ${taskId}\n`);
      return waitFor(path.join(workdir, '..', 'go'), () => {
        process.stdout.write(`second line of ${taskId}\n`);
        finish({ summary: `went on ${taskId}` });
      });
    case 'setsid-child': {
      spawn('setsid', ['sleep', flag('sleep-for', '600')], { stdio: 'ignore', detached: true }).unref();
      break;
    }
    case 'accents':
      process.stdout.write(`${'é€'.repeat(40_000)}\n`);
      break;
    case 'peek':
      return finish({ summary: 'peeked', output: JSON.stringify(peek()) });
  }
  fs.mkdirSync(path.join(workdir, 'out'), { recursive: true });
  fs.writeFileSync(path.join(workdir, 'out', 'result.txt'), `result of ${taskId}\n`);
  return finish({
    summary: `Done ${taskId} via ${mode}`,
    output: `Prompt had ${String(request.prompt ?? '').length} characters.`,
    evidence: ['ran the fake adapter'],
    risks: ['none really'],
    next_steps: ['celebrate'],
    files: ['out/result.txt', '../escape.txt', '/etc/passwd'],
    cost_usd: Number(flag('cost', '0')),
  });
}

/** What this process sees of the HQ it was started from, and of its surroundings. */
function peek() {
  const hq = flag('hq');
  const list = (folder) => {
    try {
      return fs.readdirSync(path.join(hq, folder));
    } catch (error) {
      return [String(error.code)];
    }
  };
  return { runtime: list('runtime'), state: list('state'), home: process.env.HOME ?? null, pid: process.pid };
}

function flood(megabytes) {
  const noise = Buffer.alloc(1024 * 1024, 'noise line\n');
  let left = megabytes;
  const more = () => {
    while (left > 0) {
      left -= 1;
      if (!process.stdout.write(noise)) return process.stdout.once('drain', more);
    }
    finish({ summary: `flooded ${taskId}` });
  };
  more();
}

function waitFor(file, then) {
  if (fs.existsSync(file)) return then();
  setTimeout(() => waitFor(file, then), 20);
}

setTimeout(answer, Number(flag('sleep', '0')));
