/**
 * A document root that is a symbolic link back into the HQ (to the HQ itself, runtime/ or state/)
 * must not open the token file or the database to any document route.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService } from '../helpers/service.ts';
import { snapshot, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;

/** Each root and what it is made to point at. */
const LINKS: Array<[string, string]> = [
  ['reports', '.'],
  ['dashboards', 'state'],
  ['memory', 'runtime'],
  ['brain', 'runtime'],
  ['uploads', 'runtime'],
];

before(async () => {
  service = await startService();
  api = service.api;
  const runtime = path.join(service.hq, 'runtime');
  fs.writeFileSync(path.join(runtime, 'secret.md'), '# Secret note\n\nnot a document\n');
  fs.mkdirSync(path.join(runtime, 'context-packs'));
  fs.writeFileSync(path.join(runtime, 'context-packs', 'leak.md'), '# Leak\n\nnot a document\n');
  for (const [root, target] of LINKS) {
    fs.rmSync(path.join(service.hq, root), { recursive: true, force: true });
    fs.symlinkSync(path.resolve(service.hq, target), path.join(service.hq, root));
  }
});

after(() => service?.stop());

const REFUSED_READS: Array<[string, string]> = [
  ['/api/documents', 'reports/runtime/zi-ver.token'],
  ['/api/documents/download', 'reports/runtime/zi-ver.token'],
  ['/api/documents', 'dashboards/workspace.sqlite'],
  ['/api/documents/download', 'dashboards/workspace.sqlite'],
  ['/api/documents', 'memory/zi-ver.token'],
  ['/api/documents/download', 'uploads/zi-ver.token'],
  ['/api/documents', 'memory/secret.md'],
  ['/api/brain/documents', 'brain/secret.md'],
];

describe('a document root linked elsewhere in the HQ', () => {
  for (const [route, documentPath] of REFUSED_READS) {
    it(`refuses ${route} for ${documentPath}`, async () => {
      const response = await api.get(`${route}?path=${encodeURIComponent(documentPath)}`);
      assert.equal(response.status, 400, response.text);
      assert.equal(response.body.error.code, 'ERR_PATH_REFUSED');
      assert.ok(!response.text.includes(service.token));
      assert.ok(!response.text.includes('not a document'));
    });
  }

  it('refuses a context record read through the linked brain', async () => {
    const response = await api.get('/api/brain/context-packs/leak');
    assert.equal(response.status, 400, response.text);
    assert.equal(response.body.error.code, 'ERR_PATH_REFUSED');
  });

  it('refuses to mark a page through the linked brain and leaves the file as it was', async () => {
    const response = await api.post('/api/brain/documents/mark', { path: 'brain/secret.md', status: 'obsolete' });
    assert.equal(response.status, 400, response.text);
    assert.equal(response.body.error.code, 'ERR_PATH_REFUSED');
    const file = path.join(service.hq, 'runtime', 'secret.md');
    assert.equal(fs.readFileSync(file, 'utf8'), '# Secret note\n\nnot a document\n');
    assert.equal(fs.existsSync(path.join(service.hq, 'runtime', 'patches')), false, 'no patch record was written');
  });

  it('refuses uploads into the linked uploads folder', async () => {
    const form = new FormData();
    form.append('description', 'An idea with a file');
    form.append('files', new Blob(['hello']), 'note.txt');
    const response = await api.fetch('/api/ideas/upload', { method: 'POST', body: form });
    assert.equal(response.status, 400, await response.clone().text());
    assert.equal(((await response.json()) as any).error.code, 'ERR_PATH_REFUSED');
    assert.deepEqual(
      fs.readdirSync(path.join(service.hq, 'runtime')).filter((name) => name.startsWith('.incoming-')),
      [],
    );
  });

  it('lists nothing from the linked roots in the snapshot', async () => {
    const snap = await snapshot(api);
    const listed = [
      ...snap.reports,
      ...snap.dashboards,
      ...snap.memory,
      ...snap.brain.pages,
      ...snap.brain.recent_context_packs,
    ].map((entry: any) => entry.path);
    assert.deepEqual(listed, []);
  });
});
