#!/usr/bin/env node
// An adapter that sends the task's prompt to an OpenAI-compatible chat-completions endpoint (a
// local model server or a hosted one) and returns the answer as the task's report. Register it
// with input mode request_file or stdin_json and output mode stdout_json. Settings come from the
// service's environment:
//   OPENAI_BASE_URL         e.g. http://127.0.0.1:11434/v1 (required)
//   OPENAI_MODEL            the model name (required)
//   OPENAI_API_KEY          sent as a bearer token when set
//   OPENAI_TIMEOUT_SECONDS  how long to wait for the answer (default 600)
import fs from 'node:fs';

const VERSION = 'nimbrel-openai-compatible-adapter 1.0.0';
const args = process.argv.slice(2);

function print(result) {
  console.log(JSON.stringify(result));
}

/** Ends the run with the adapter's verdict: the engine does not retry a failed result. */
function fail(reason) {
  print({ status: 'failed', failure_reason: reason });
  process.exit(0);
}

function readRequest() {
  const file = process.env.NIMBREL_REQUEST_FILE || args[args.length - 1];
  const text = file && fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : fs.readFileSync(0, 'utf8');
  try {
    return JSON.parse(text);
  } catch {
    return fail('the request is not JSON: register this adapter with input mode request_file or stdin_json');
  }
}

function endpoint() {
  const base = process.env.OPENAI_BASE_URL;
  const model = process.env.OPENAI_MODEL;
  if (!base || !model) fail('set OPENAI_BASE_URL and OPENAI_MODEL in the environment of the Nimbrel service');
  return { url: `${base.replace(/\/+$/, '')}/chat/completions`, model };
}

const SPEC_INSTRUCTION =
  'Answer with JSON only: one object {"spec": {...}} as the message asks, without any other text.';

async function complete(request) {
  const { url, model } = endpoint();
  const system = [request.employee?.prompt, request.purpose === 'run' ? '' : SPEC_INSTRUCTION]
    .filter(Boolean)
    .join('\n\n');
  const headers = { 'content-type': 'application/json' };
  if (process.env.OPENAI_API_KEY) headers.authorization = `Bearer ${process.env.OPENAI_API_KEY}`;
  const seconds = Number(process.env.OPENAI_TIMEOUT_SECONDS) || 600;
  let response;
  try {
    response = await fetch(url, {
      method: 'POST',
      headers,
      body: JSON.stringify({
        model,
        messages: [...(system ? [{ role: 'system', content: system }] : []), { role: 'user', content: request.prompt }],
      }),
      signal: AbortSignal.timeout(seconds * 1000),
    });
  } catch (error) {
    // Unreachable or too slow: worth another attempt, so this is an error exit, not a verdict.
    console.error(`could not reach ${url}: ${error.message}`);
    process.exit(2);
  }
  const text = await response.text();
  if (!response.ok) {
    console.error(`${url} answered ${response.status}: ${text.slice(0, 500)}`);
    process.exit(2);
  }
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    return fail(`${url} answered with something other than JSON`);
  }
  const answer = body?.choices?.[0]?.message?.content;
  if (typeof answer !== 'string' || answer.trim() === '') fail('the model returned an empty answer');
  return answer;
}

/** The spec object in a model's answer, which may wrap its JSON in a code fence or add prose. */
function specFrom(answer) {
  const start = answer.indexOf('{');
  const end = answer.lastIndexOf('}');
  if (start < 0 || end < start) return null;
  try {
    const value = JSON.parse(answer.slice(start, end + 1));
    return value && typeof value.spec === 'object' ? value.spec : value;
  } catch {
    return null;
  }
}

if (args.includes('--version')) {
  console.log(VERSION);
} else {
  const request = readRequest();
  const answer = await complete(request);
  const summary = (answer.split('\n').find((line) => line.trim() !== '') ?? '').replace(/^#+\s*/, '').slice(0, 200);
  if (request.purpose === 'spec' || request.purpose === 'revise') {
    const spec = specFrom(answer);
    if (!spec) fail('the model did not answer with a JSON spec');
    print({ status: 'reported', summary: 'Spec written by the model.', spec });
  } else {
    print({ status: 'reported', summary, output: answer, evidence: [`Answer of ${endpoint().model}.`] });
  }
}
