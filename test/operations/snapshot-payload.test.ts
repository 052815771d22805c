/** The snapshot and board bodies: kept while nothing changes, compressed on request, bounded in size. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';
import zlib from 'node:zlib';
import { after, before, describe, it } from 'node:test';
import { openStore } from '../../src/store/index.ts';
import { makeTempHq, startService } from '../helpers/service.ts';
import { expectOk, type TestService } from './support.ts';

let service: TestService;

/** A GET with raw bytes back, so that compressed bodies are seen as sent. */
function rawGet(urlPath: string, headers: Record<string, string> = {}) {
  return new Promise<{ status: number; headers: http.IncomingHttpHeaders; bytes: Buffer }>((resolve, reject) => {
    const request = http.get(
      {
        host: '127.0.0.1',
        port: service.port,
        path: urlPath,
        headers: { host: `127.0.0.1:${service.port}`, 'x-nimbrel-token': service.token, ...headers },
        agent: false,
      },
      (response) => {
        const chunks: Buffer[] = [];
        response.on('data', (chunk: Buffer) => chunks.push(chunk));
        response.on('end', () =>
          resolve({ status: response.statusCode ?? 0, headers: response.headers, bytes: Buffer.concat(chunks) }),
        );
      },
    );
    request.on('error', reject);
  });
}

const EVENTS_IN_STORE = 2300;
const RUNS = 80;

before(async () => {
  const hq = makeTempHq();
  const first = await startService({ hq });
  await first.stop({ keepHq: true });
  // A long history, as a working engine leaves it: more events and runs than a snapshot sends.
  const store = openStore(hq);
  store.transaction(() => {
    for (let i = 0; i < EVENTS_IN_STORE; i += 1) {
      store.appendEvent({ type: 'task.updated', entity_type: 'task', entity_id: 'task-1', summary: `event ${i}` });
    }
  });
  store.close();
  service = await startService({ hq });
  const schedule = expectOk(
    await service.api.post('/api/ideas', { description: 'Weekly digest', schedule: { cadence: 'weekly' } }),
    201,
  );
  const store2 = openStore(hq);
  const stored = store2.get('schedules', schedule.id) as any;
  const runs = Array.from({ length: RUNS }, (_, i) => ({
    schedule_run_id: `run-${i}`,
    status: 'reported',
    task_id: `task-${i}`,
  }));
  store2.change('schedules', { ...stored, run_history: runs }, null);
  store2.close();
});

after(async () => {
  const hq = service.hq;
  await service?.stop({ keepHq: true });
  fs.rmSync(path.dirname(hq), { recursive: true, force: true });
});

describe('a kept body', () => {
  for (const route of ['/api/snapshot', '/api/board']) {
    it(`${route} sends the same bytes until something changes, then new ones`, async () => {
      const first = await rawGet(route);
      const second = await rawGet(route);
      assert.equal(first.status, 200);
      assert.ok(first.bytes.equals(second.bytes), 'the same versions give the same bytes');
      assert.equal(first.headers.etag, second.headers.etag);

      expectOk(await service.api.post('/api/ideas', { description: `A change seen by ${route}` }), 201);
      const changed = await rawGet(route);
      assert.ok(!changed.bytes.equals(first.bytes));
      assert.notEqual(changed.headers.etag, first.headers.etag);
      assert.ok(changed.bytes.toString('utf8').includes(`A change seen by ${route}`));

      // A new report moves no version but is listed all the same.
      fs.writeFileSync(path.join(service.hq, 'reports', `seen-by-${route.slice(5)}.md`), '# A new report\n\nDone.\n');
      const withReport = await rawGet(route);
      assert.ok(withReport.bytes.toString('utf8').includes('A new report'));
    });
  }

  it('is answered 304 when the client already holds it', async () => {
    const first = await rawGet('/api/board');
    const again = await rawGet('/api/board', { 'if-none-match': String(first.headers.etag) });
    assert.equal(again.status, 304);
    assert.equal(again.bytes.length, 0);
  });

  const decoders: Array<[string, (bytes: Buffer) => Buffer]> = [
    ['br', (bytes) => zlib.brotliDecompressSync(bytes)],
    ['gzip', (bytes) => zlib.gunzipSync(bytes)],
  ];
  for (const [encoding, decode] of decoders) {
    it(`is sent with ${encoding} when the client accepts it, and decodes to the plain body`, async () => {
      const plain = await rawGet('/api/snapshot');
      const compressed = await rawGet('/api/snapshot', { 'accept-encoding': `${encoding}, identity` });
      assert.equal(compressed.headers['content-encoding'], encoding);
      assert.match(String(compressed.headers.vary), /accept-encoding/i);
      assert.ok(compressed.bytes.length < plain.bytes.length / 3);
      assert.ok(decode(compressed.bytes).equals(plain.bytes));
    });
  }

  it('is sent plain when the client refuses every encoding', async () => {
    const response = await rawGet('/api/snapshot', { 'accept-encoding': 'br;q=0, gzip;q=0' });
    assert.equal(response.headers['content-encoding'], undefined);
    JSON.parse(response.bytes.toString('utf8'));
  });
});

describe('the size of the snapshot', () => {
  it('carries the newest 2000 events, newest first, and counts what it carries', async () => {
    const snap = JSON.parse((await rawGet('/api/snapshot')).bytes.toString('utf8'));
    assert.equal(snap.events.length, 2000);
    assert.equal(snap.counts.events, 2000);
    const summaries = snap.events.map((event: any) => event.summary);
    assert.doesNotMatch(summaries[0], /^event \d+$/, 'the newest event comes first');
    assert.ok(summaries.indexOf(`event ${EVENTS_IN_STORE - 1}`) < summaries.indexOf(`event ${EVENTS_IN_STORE - 2}`));
    assert.ok(!summaries.includes('event 0'), 'the oldest are left out');
    const board = JSON.parse((await rawGet('/api/board')).bytes.toString('utf8'));
    assert.equal(board.counts.events, snap.counts.events, 'the board overlays the same figure');
    const store = openStore(service.hq);
    try {
      assert.ok(store.eventCount() > EVENTS_IN_STORE, 'older events stay in the store');
    } finally {
      store.close();
    }
  });

  it("carries each schedule's latest 50 runs", async () => {
    const snap = JSON.parse((await rawGet('/api/snapshot')).bytes.toString('utf8'));
    const schedule = snap.schedules.find((entry: any) => entry.raw_idea === 'Weekly digest');
    assert.equal(schedule.run_history.length, 50);
    assert.equal(schedule.run_history.at(-1).schedule_run_id, `run-${RUNS - 1}`);
  });
});
