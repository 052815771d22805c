#!/usr/bin/env node
// The echo adapter: answers every Nimbrel request without any AI, so the whole workflow (idea,
// spec, run, report) can be tried on any machine. It reads the request in whichever input mode
// it was registered with and answers in the output mode given by --output (stdout or result_file).
import fs from 'node:fs';
import path from 'node:path';

const VERSION = 'nimbrel-echo-adapter 1.0.0';
const args = process.argv.slice(2);
if (args.includes('--version')) {
  console.log(VERSION);
  process.exit(0);
}
const outputFlag = args.find((arg) => arg.startsWith('--output='));
const output = outputFlag ? outputFlag.slice('--output='.length) : 'stdout';

function readStdin() {
  try {
    return fs.readFileSync(0, 'utf8');
  } catch {
    return '';
  }
}

function parseObject(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/** The request and the mode it came in: a request file, JSON as the last argument, or standard input. */
function readRequest() {
  const last = args.filter((arg) => !arg.startsWith('--'))[args.filter((arg) => !arg.startsWith('--')).length - 1];
  const fromArg = last === undefined ? null : parseObject(last);
  if (fromArg) return { mode: 'argv_json', request: fromArg };
  const file = process.env.NIMBREL_REQUEST_FILE || (last && fs.existsSync(last) ? last : '');
  if (file) return { mode: 'request_file', request: parseObject(fs.readFileSync(file, 'utf8')) ?? {} };
  const input = readStdin();
  const fromStdin = parseObject(input);
  if (fromStdin) return { mode: 'stdin_json', request: fromStdin };
  return {
    mode: 'prompt_stdin',
    request: { purpose: 'run', prompt: input, task: { id: process.env.NIMBREL_TASK_ID } },
  };
}

function firstLine(text) {
  return (
    String(text ?? '')
      .split('\n')
      .find((line) => line.trim() !== '') ?? ''
  )
    .replace(/^#+\s*/, '')
    .trim();
}

/** A plain spec from the idea's own lines, for the CEO's spec and revise requests. */
function specFor(request) {
  const task = request.task ?? {};
  const idea = String(task.description || task.title || request.prompt || 'Echo the request');
  const lines = idea
    .split('\n')
    .map((line) => line.replace(/^\s*[-*]\s+/, '').trim())
    .filter(Boolean);
  const scope = lines.length > 1 ? lines.slice(1) : [lines[0] ?? 'Echo the request'];
  return {
    goal: `${firstLine(idea)}.`.replace(/\.\.$/, '.'),
    context: idea,
    scope,
    acceptance_criteria: scope.map((item) => `${item} is done and shown in the report.`),
    required_evidence: ['The echoed request in the report.'],
    requested_actions: ['Echo the request back as the report.'],
  };
}

/** The request's `repository` (a worktree on the task's branch) or `workdir` (a fresh folder). */
function whereItWorked(request) {
  const repository = request.repository;
  if (repository) return [`Worked on branch ${repository.branch} of ${repository.path}, from ${repository.base}.`];
  return request.workdir ? [`Worked in the fresh folder ${request.workdir}.`] : [];
}

function answer(mode, request) {
  const taskId = request.task?.id ?? process.env.NIMBREL_TASK_ID ?? 'unknown';
  if (request.purpose === 'spec' || request.purpose === 'revise') {
    return { status: 'reported', summary: `Spec for ${taskId} from the echo adapter`, spec: specFor(request) };
  }
  const workdir = process.env.NIMBREL_WORKDIR || process.cwd();
  const echoed = path.join(workdir, 'echo.md');
  // In a repository the work folder is the task's worktree: echo.md is committed on its branch.
  fs.writeFileSync(echoed, `# Echo of ${taskId}\n\n${request.prompt ?? ''}\n`);
  return {
    status: 'reported',
    summary: `Echoed task ${taskId} (${mode}, attempt ${request.attempt ?? 1}).`,
    output: String(request.prompt ?? ''),
    evidence: [
      `The request arrived as ${mode}.`,
      'echo.md holds the prompt as received.',
      ...whereItWorked(request),
      ...(request.inputs ?? []).map((input) => `Reference material: ${input.name} at ${input.path}.`),
    ],
    risks: ['The echo adapter does no real work.'],
    next_steps: ['Register a real adapter for this employee.'],
    files: ['echo.md'],
    cost_usd: 0,
  };
}

const { mode, request } = readRequest();
const result = answer(mode, request);
console.error(`echo adapter: ${mode} request for ${request.task?.id ?? 'unknown'}`);
if (output === 'result_file') {
  fs.writeFileSync(process.env.NIMBREL_RESULT_FILE, JSON.stringify(result));
  console.log('echo adapter: result written to NIMBREL_RESULT_FILE');
} else {
  // A log line first: the engine reads the last line when the whole output is not JSON.
  console.log(`echo adapter: answering ${request.task?.id ?? 'unknown'}`);
  console.log(JSON.stringify(result));
}
