/** The live output route: an attempt's log, page by page, while the run goes on and after it. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { expectError, expectOk, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, patchRuntime, settled } from './support.ts';

let service: TestService;
let api: ApiClient;
let waiting: string;
let flooded: string;
let accented: string;
let writing: string;

const output = (taskId: string, query = '') => api.get(`/api/tasks/${taskId}/output${query}`);

before(async () => {
  service = await startService();
  api = service.api;
  await patchRuntime(api, { max_parallel_tasks: 4, heartbeat_interval_seconds: 1 });
  const waiter = await employeeOn(api, 'waiter', { flags: ['--behave=wait-for-go'], timeout_seconds: 30 }, 2);
  waiting = await assignTask(api, waiter, { max_attempts: 1 });
  const flooder = await employeeOn(api, 'flooder', { flags: ['--behave=flood', '--megabytes=17'] });
  flooded = await assignTask(api, flooder, { max_attempts: 1 });
  writing = await assignTask(api, waiter, { max_attempts: 1 });
  const accents = await employeeOn(api, 'accents', { flags: ['--behave=accents'] });
  accented = await assignTask(api, accents, { max_attempts: 1 });
});

after(async () => {
  await service?.stop();
});

/** The first page of a running attempt once it shows `text`. */
async function waitForPage(taskId: string, text: string): Promise<any> {
  for (let tries = 0; tries < 400; tries += 1) {
    const response = await output(taskId);
    if (response.status === 200 && response.body.text.includes(text)) return response.body;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${text} never showed while the run went on`);
}

describe('an attempt under way', () => {
  it('streams its output while it runs, and says done once it has ended', async () => {
    const page = await waitForPage(waiting, 'first line');
    assert.equal(page.done, false);
    assert.equal(page.attempt, 1);
    assert.equal(page.task_id, waiting);
    assert.equal(page.offset, 0);
    assert.equal(page.next_offset, Buffer.byteLength(page.text));
    assert.doesNotMatch(page.text, /second line/);

    fs.writeFileSync(path.join(service.hq, 'work', waiting, 'attempt-1', 'go'), '');
    assert.equal((await settled(api, waiting, ['reported', 'failed'])).status, 'reported');
    const rest = expectOk(await output(waiting, `?attempt=1&offset=${page.next_offset}`));
    assert.equal(rest.done, true);
    assert.match(rest.text, new RegExp(`^second line of ${waiting}\\n`));
    assert.equal(rest.next_offset, rest.size);
  });
});

describe('a large log', () => {
  it('is cut at 16 MiB with a marker line and read in pages of at most 64 KiB', async () => {
    assert.equal((await settled(api, flooded, ['reported', 'failed'], 30_000)).status, 'reported');
    const first = expectOk(await output(flooded));
    assert.equal(first.size, 16 * 1024 * 1024);
    assert.equal(first.next_offset, 64 * 1024);
    assert.equal(Buffer.byteLength(first.text), 64 * 1024);
    const last = expectOk(await output(flooded, `?offset=${first.size - 200}`));
    assert.match(last.text, /\n\[output cut: this log keeps the first 16 MiB of the attempt's output\]\n$/);
    assert.equal(last.done, true);
  });
});

describe('pages', () => {
  it('never split a character, and join up to the whole log', async () => {
    assert.equal((await settled(api, accented, ['reported', 'failed'])).status, 'reported');
    const texts: string[] = [];
    let offset = 0;
    for (;;) {
      const page = expectOk(await output(accented, `?offset=${offset}`));
      assert.equal(Buffer.byteLength(page.text), page.next_offset - offset);
      assert.doesNotMatch(page.text, /\uFFFD/);
      texts.push(page.text);
      if (page.next_offset === page.size) break;
      offset = page.next_offset;
    }
    assert.ok(texts.length >= 4, `${texts.length} pages`);
    const log = fs.readFileSync(path.join(service.hq, 'work', accented, 'attempt-1.log'), 'utf8');
    assert.equal(texts.join(''), log);
    assert.ok(log.startsWith('é€'.repeat(40_000)));
  });
});

describe('where a page starts', () => {
  // The accents log starts "é€é€…": two bytes, then three, then two.
  const cases: Array<[string, string, number, string]> = [
    ['inside a two-byte character: at its start', '?offset=1', 0, 'é€é'],
    ['inside a three-byte character: at its start', '?offset=3', 2, '€é€'],
    ['on its last byte: at its start', '?offset=4', 2, '€é€'],
    ['on a character: there', '?offset=5', 5, 'é€é'],
    ['past the end, no attempt named: the latest attempt from 0', '?offset=999999999', 0, 'é€é'],
  ];
  for (const [name, query, offset, begins] of cases) {
    it(name, async () => {
      assert.equal((await settled(api, accented, ['reported', 'failed'])).status, 'reported');
      const page = expectOk(await output(accented, query));
      assert.equal(page.attempt, 1);
      assert.equal(page.offset, offset);
      assert.ok(page.text.startsWith(begins), page.text.slice(0, 8));
      assert.equal(page.next_offset - page.offset, Buffer.byteLength(page.text));
    });
  }
});

describe('a character still being written', () => {
  it('is held back while the attempt runs, and sent once it is whole', async () => {
    const log = path.join(service.hq, 'work', writing, 'attempt-1.log');
    const first = await waitForPage(writing, 'first line');
    const euro = Buffer.from('€');
    fs.appendFileSync(log, euro.subarray(0, 2));
    const held = expectOk(await output(writing, `?offset=${first.next_offset}`));
    assert.equal(held.done, false);
    assert.equal(held.text, '');
    assert.equal(held.next_offset, first.next_offset);
    assert.equal(held.size, first.next_offset + 2);
    fs.appendFileSync(log, euro.subarray(2));
    const whole = expectOk(await output(writing, `?offset=${held.next_offset}`));
    assert.equal(whole.text, '€');
    assert.equal(whole.next_offset, first.next_offset + 3);
    fs.writeFileSync(path.join(service.hq, 'work', writing, 'attempt-1', 'go'), '');
    await settled(api, writing, ['reported', 'failed']);
  });
});

describe('bad requests', () => {
  const cases: Array<[string, () => string, number, string, RegExp]> = [
    ['an unknown task', () => '/api/tasks/task-nope/output', 404, 'ERR_NOT_FOUND', /does not exist/],
    [
      'an attempt beyond the last',
      () => `/api/tasks/${waiting}/output?attempt=2`,
      404,
      'ERR_NOT_FOUND',
      /no attempt 2/,
    ],
    ['attempt 0', () => `/api/tasks/${waiting}/output?attempt=0`, 400, 'ERR_VALIDATION', /attempt/],
    ['a word for an attempt', () => `/api/tasks/${waiting}/output?attempt=last`, 400, 'ERR_VALIDATION', /attempt/],
    ['a negative offset', () => `/api/tasks/${waiting}/output?offset=-1`, 400, 'ERR_VALIDATION', /offset/],
    ['a fractional offset', () => `/api/tasks/${waiting}/output?offset=1.5`, 400, 'ERR_VALIDATION', /offset/],
    [
      "an offset past the end of a named attempt's log",
      () => `/api/tasks/${waiting}/output?attempt=1&offset=999999`,
      400,
      'ERR_VALIDATION',
      /beyond/,
    ],
  ];
  for (const [name, url, status, code, message] of cases) {
    it(`refuses ${name}`, async () => expectError(await api.get(url()), status, code, message));
  }

  it('answers 404 for a task that has had no attempt', async () => {
    const idea = expectOk(await api.post('/api/ideas', { description: 'Nothing ran yet.' }), 201);
    expectError(await output(idea.id), 404, 'ERR_NOT_FOUND', /no attempt yet/);
  });

  it('refuses a request without the token', async () => {
    const response = await fetch(`${service.url}/api/tasks/${waiting}/output`);
    assert.equal(response.status, 401);
  });

  it('refuses a log that the adapter replaced by a link to the token', async () => {
    const log = path.join(service.hq, 'work', waiting, 'attempt-1.log');
    fs.rmSync(log);
    fs.symlinkSync(path.join(service.hq, 'runtime', 'zi-ver.token'), log);
    const response = await output(waiting);
    expectError(response, 404, 'ERR_NOT_FOUND');
    assert.ok(!response.text.includes(service.token));
  });
});
