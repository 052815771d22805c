/**
 * A hard link gives the token file or the database a second name inside a document root, which
 * no path check can see. No document route, download or snapshot excerpt may serve it.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService } from '../helpers/service.ts';
import { snapshot, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;

/** Each linked name inside a root, and the guarded file it is a second name of. */
const LINKS: Array<[string, string]> = [
  ['reports/leak.md', 'runtime/zi-ver.token'],
  ['brain/leak.md', 'runtime/zi-ver.token'],
  ['memory/leak.md', 'runtime/zi-ver.token'],
  ['dashboards/leak.md', 'runtime/zi-ver.token'],
  ['uploads/leak.md', 'runtime/zi-ver.token'],
  ['brain/context-packs/leak.md', 'runtime/zi-ver.token'],
  ['reports/db.md', 'state/workspace.sqlite'],
];

const SHARED_TEXT = '# Twice named\n\nthe same bytes under two names\n';

before(async () => {
  service = await startService();
  api = service.api;
  for (const [name, target] of LINKS) {
    fs.mkdirSync(path.dirname(path.join(service.hq, name)), { recursive: true });
    fs.linkSync(path.join(service.hq, target), path.join(service.hq, name));
  }
  // A plain document that merely has a second name in another root is refused too.
  fs.writeFileSync(path.join(service.hq, 'reports', 'twice.md'), SHARED_TEXT);
  fs.linkSync(path.join(service.hq, 'reports', 'twice.md'), path.join(service.hq, 'memory', 'twice.md'));
  fs.writeFileSync(path.join(service.hq, 'reports', 'single.md'), '# Single\n\none name only\n');
});

after(() => service?.stop());

function assertRefused(response: { status: number; text: string; body: any }, reason: RegExp): void {
  assert.equal(response.status, 400, response.text);
  assert.equal(response.body.error.code, 'ERR_PATH_REFUSED');
  assert.match(response.body.error.message, reason);
  assert.ok(!response.text.includes(service.token), 'the token never travels');
  assert.ok(!response.text.includes('SQLite format'), 'the database never travels');
}

describe('a hard link inside a document root', () => {
  const reads: Array<[string, string]> = [
    ...LINKS.filter(([name]) => !name.startsWith('brain/context-packs')).flatMap(([name]): Array<[string, string]> => [
      ['/api/documents', name],
      ['/api/documents/download', name],
    ]),
    ['/api/brain/documents', 'brain/leak.md'],
    ['/api/documents', 'reports/twice.md'],
    ['/api/documents/download', 'memory/twice.md'],
  ];
  for (const [route, name] of reads) {
    it(`is refused by ${route} for ${name}`, async () => {
      const response = await api.get(`${route}?path=${encodeURIComponent(name)}`);
      assertRefused(response, /token or database under another name|more than one hard link/);
    });
  }

  it('is refused as a context record', async () => {
    assertRefused(await api.get('/api/brain/context-packs/leak'), /under another name/);
  });

  it('is refused for marking, and the linked file keeps its bytes', async () => {
    const tokenBefore = fs.readFileSync(path.join(service.hq, 'runtime', 'zi-ver.token'), 'utf8');
    const response = await api.post('/api/brain/documents/mark', { path: 'brain/leak.md', status: 'obsolete' });
    assertRefused(response, /under another name/);
    assert.equal(fs.readFileSync(path.join(service.hq, 'runtime', 'zi-ver.token'), 'utf8'), tokenBefore);
  });

  it('is left out of every listing, so no excerpt shows its bytes', async () => {
    const snap = await snapshot(api);
    const text = JSON.stringify(snap);
    assert.ok(!text.includes(service.token));
    assert.ok(!text.includes('the same bytes under two names'));
    const listed = [
      ...snap.reports,
      ...snap.dashboards,
      ...snap.memory,
      ...snap.brain.pages,
      ...snap.brain.recent_context_packs,
    ].map((entry: any) => entry.path);
    for (const [name] of LINKS) assert.ok(!listed.includes(name), name);
    assert.ok(listed.includes('reports/single.md'), 'a document of one name is listed as before');
  });

  it('is never read back into a document the service writes (the brain log)', async () => {
    const brain = path.join(service.hq, 'brain');
    fs.writeFileSync(path.join(brain, 'pricing.md'), '# Pricing\n\nPrices as they stand.\n');
    fs.rmSync(path.join(brain, 'log.md'), { force: true });
    fs.linkSync(path.join(service.hq, 'runtime', 'zi-ver.token'), path.join(brain, 'log.md'));
    const response = await api.post('/api/brain/documents/mark', { path: 'brain/pricing.md', status: 'obsolete' });
    assert.equal(response.status, 200, response.text);
    const log = fs.readFileSync(path.join(brain, 'log.md'), 'utf8');
    assert.ok(!log.includes(service.token), 'the log starts afresh instead of carrying the token');
    assert.match(log, /marked obsolete brain\/pricing\.md/);
    const read = await api.get(`/api/brain/documents?path=${encodeURIComponent('brain/log.md')}`);
    assert.ok(!read.text.includes(service.token));
  });

  it('leaves a document of one name readable and downloadable', async () => {
    const read = await api.get(`/api/documents?path=${encodeURIComponent('reports/single.md')}`);
    assert.equal(read.status, 200, read.text);
    assert.match(read.body.markdown, /one name only/);
    const download = await api.fetch(`/api/documents/download?path=${encodeURIComponent('reports/single.md')}`);
    assert.equal(download.status, 200);
    assert.match(await download.text(), /one name only/);
  });
});
