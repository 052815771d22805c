import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, scratchDir } from '../helpers/service.ts';
import { expectError, expectOk, snapshot, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;
let outside: string;
let token: string;

function write(relative: string, content: string | Buffer): void {
  const target = path.join(service.hq, relative);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, content);
}

before(async () => {
  service = await startService();
  api = service.api;
  token = service.token;
  outside = scratchDir('nimbrel-outside-');
  fs.writeFileSync(path.join(outside, 'secret.md'), '# Outside secret\n\nnot for the UI');
  write('reports/task-7-report.md', '---\ntask_id: task-7\n---\n# Task Report\n\nsummary: the footer is fixed.\n');
  write('reports/task-7-report/output.csv', 'a,b\n1,2\n');
  write('reports/周报.md', '# 周报\n\n本周完成。\n');
  write('dashboards/kpi.md', '# KPI board\n\nAll green.\n');
  write('memory/products/footer-kit.md', '# Footer kit context\n\nUses flexbox.\n');
  write('memory/ceo-brief.md', '---\ntask_id: task-7\n---\n# CEO brief\n\nFocus on the footer.\n');
  write(
    'brain/company.md',
    '---\nconfidence: high\n---\n# Company\n\nWe build footers.\n\n## Sources\n\n- reports/task-7-report.md\n- memory/ceo-brief.md\n',
  );
  write('brain/products/footer-kit.md', '# Footer kit\n\nKnowledge.\n');
  write('brain/context-packs/task-7.md', '# Context for task-7\n\nUsed the company page.\n');
  write('brain/patches/p1.md', '# Patch one\n\nChanged the company page.\n');
  write('uploads/task-1/data.bin', Buffer.from([0, 1, 2, 3, 0, 255]));
  fs.symlinkSync(path.join(outside, 'secret.md'), path.join(service.hq, 'reports', 'escape.md'));
  fs.symlinkSync(path.join(service.hq, 'runtime'), path.join(service.hq, 'reports', 'runtime-link'));
  fs.symlinkSync(outside, path.join(service.hq, 'brain', 'outside-dir'));
});

after(async () => {
  await service?.stop();
  fs.rmSync(outside, { recursive: true, force: true });
});

/** Query strings as they arrive on the wire, including encoded tricks. */
const TRAVERSALS: Array<[string, string]> = [
  ['dot-dot', '../runtime/zi-ver.token'],
  ['dot-dot inside a root', 'reports/../runtime/zi-ver.token'],
  ['backslash dot-dot', 'reports%5C..%5C..%5Cruntime%5Czi-ver.token'],
  ['runtime directly', 'runtime/zi-ver.token'],
  ['the state database', 'state/workspace.sqlite'],
  ['an absolute path', '%2Fetc%2Fpasswd'],
  ['an absolute path to the token', encodeURIComponent('/') + 'runtime/zi-ver.token'],
  ['a Windows drive', 'C:%5Cwindows%5Cwin.ini'],
  ['encoded dot-dot', '%2e%2e%2fruntime%2fzi-ver.token'],
  ['double-encoded dot-dot', '%252e%252e%252fruntime%252fzi-ver.token'],
  ['double-encoded inside a root', 'reports%2F%252e%252e%2F%252e%252e%2Fruntime%2Fzi-ver.token'],
  ['a symlink to a file outside', 'reports/escape.md'],
  ['a symlinked folder reaching runtime', 'reports/runtime-link/zi-ver.token'],
  ['a symlinked folder outside the HQ', 'brain/outside-dir/secret.md'],
  ['a folder outside the roots', 'src/cli.ts'],
  ['a root itself', 'reports'],
  ['a NUL byte', 'reports/task-7-report.md%00.png'],
  ['a home-relative path', '~%2F.ssh%2Fid_rsa'],
  ['an empty path', ''],
];

describe('document paths are confined to the document folders', () => {
  for (const [name, query] of TRAVERSALS) {
    it(`refuses ${name} for reading, downloading and the brain`, async () => {
      for (const route of ['/api/documents', '/api/documents/download', '/api/brain/documents']) {
        const response = await api.get(`${route}?path=${query}`);
        assert.equal(response.status, 400, `${route} ${query}: ${response.text}`);
        assert.equal(response.body.error.code, 'ERR_PATH_REFUSED');
        assert.ok(!response.text.includes(token), 'the token never leaks');
        assert.ok(!response.text.includes('Outside secret'), 'nothing outside is read');
      }
    });
  }

  it('refuses a path without the query parameter at all', async () => {
    expectError(await api.get('/api/documents'), 400, 'ERR_PATH_REFUSED', /document path is required/);
  });

  it('keeps brain documents to brain/', async () => {
    expectError(await api.get('/api/brain/documents?path=reports/task-7-report.md'), 400, 'ERR_PATH_REFUSED');
  });
});

describe('documents', () => {
  it('lists reports, dashboards, memory and the brain in the snapshot', async () => {
    const snap = await snapshot(api);
    const report = snap.reports.find((entry: any) => entry.path === 'reports/task-7-report.md');
    assert.equal(report.title, 'Task Report');
    assert.equal(report.task_id, 'task-7');
    assert.match(report.excerpt, /footer is fixed/);
    assert.ok(!Number.isNaN(Date.parse(report.updated_at)));
    assert.equal(snap.counts.reports, snap.reports.length);
    assert.ok(
      snap.reports.every((entry: any) => entry.path !== 'reports/escape.md'),
      'symlinks are not listed',
    );
    assert.deepEqual(
      snap.dashboards.map((entry: any) => entry.title),
      ['KPI board'],
    );
    const product = snap.memory.find((entry: any) => entry.path === 'memory/products/footer-kit.md');
    assert.equal(product.kind, 'product-context');
    assert.equal(product.entity_id, 'footer-kit');
    assert.equal(snap.memory.find((entry: any) => entry.path === 'memory/ceo-brief.md').kind, 'ceo-brief');
    const company = snap.brain.pages.find((page: any) => page.path === 'brain/company.md');
    assert.equal(company.kind, 'company_brain');
    assert.equal(company.source_count, 2);
    assert.equal(company.confidence, 'high');
    const productPage = snap.brain.pages.find((page: any) => page.path === 'brain/products/footer-kit.md');
    assert.equal(productPage.kind, 'product_brain');
    assert.equal(productPage.product_id, 'footer-kit');
    assert.ok(
      snap.brain.pages.every(
        (page: any) => !page.path.startsWith('brain/patches/') && !page.path.startsWith('brain/context-packs/'),
      ),
    );
    assert.deepEqual(
      snap.brain.recent_context_packs.map((entry: any) => entry.path),
      ['brain/context-packs/task-7.md'],
    );
    assert.deepEqual(
      snap.brain.recent_patches.map((entry: any) => entry.title),
      ['Patch one'],
    );
    const board = expectOk(await api.get('/api/board'));
    assert.deepEqual(board.reports, snap.reports);
  });

  it('reads a document with its title, body and output files', async () => {
    const document = expectOk(await api.get('/api/documents?path=reports%2Ftask-7-report.md'));
    assert.equal(document.path, 'reports/task-7-report.md');
    assert.equal(document.title, 'Task Report');
    assert.ok(document.markdown.startsWith('# Task Report'), 'front matter is not part of the body');
    assert.deepEqual(document.downloads, [{ path: 'reports/task-7-report/output.csv', name: 'output.csv', size: 8 }]);
  });

  it('offers a binary upload for download instead of showing it', async () => {
    const document = expectOk(await api.get('/api/documents?path=uploads/task-1/data.bin'));
    assert.match(document.markdown, /binary file/);
    assert.deepEqual(document.downloads, [{ path: 'uploads/task-1/data.bin', name: 'data.bin', size: 6 }]);
  });

  it('answers 404 for a document that does not exist', async () => {
    expectError(await api.get('/api/documents?path=reports/none.md'), 404, 'ERR_NOT_FOUND');
  });

  it('downloads with an attachment name, a UTF-8 name for non-ASCII files and nosniff', async () => {
    const plain = await api.fetch('/api/documents/download?path=reports%2Ftask-7-report%2Foutput.csv');
    assert.equal(plain.status, 200);
    assert.equal(await plain.text(), 'a,b\n1,2\n');
    assert.equal(plain.headers.get('x-content-type-options'), 'nosniff');
    assert.match(plain.headers.get('content-disposition') ?? '', /^attachment; filename="output\.csv"/);

    const chinese = await api.fetch(`/api/documents/download?path=${encodeURIComponent('reports/周报.md')}`);
    assert.equal(chinese.status, 200);
    const disposition = chinese.headers.get('content-disposition') ?? '';
    const encoded = /filename\*=UTF-8''([^;]+)/.exec(disposition)?.[1] ?? '';
    assert.equal(decodeURIComponent(encoded), '周报.md');
    assert.match(disposition, /filename="[\x20-\x7e]+"/, 'the plain filename stays ASCII');
    assert.equal(Buffer.from(await chinese.arrayBuffer()).toString('utf8'), '# 周报\n\n本周完成。\n');
  });
});

describe('long document lists', () => {
  it('lists and counts every report, not just the newest few hundred', async () => {
    for (let n = 1; n <= 320; n += 1) write(`reports/archive/week-${n}.md`, `# Week ${n}\n\nDone.\n`);
    const snap = await snapshot(api);
    const archived = snap.reports.filter((entry: any) => entry.path.startsWith('reports/archive/'));
    assert.equal(archived.length, 320);
    assert.equal(snap.counts.reports, snap.reports.length);
    assert.ok(
      snap.reports.some((entry: any) => entry.path === 'reports/task-7-report.md'),
      'older reports stay',
    );
    assert.equal(expectOk(await api.get('/api/board')).counts.reports, snap.reports.length);
  });
});

describe('the brain', () => {
  it('reads a knowledge page, a context record and filtered pages', async () => {
    const page = expectOk(await api.get('/api/brain/documents?path=brain%2Fcompany.md'));
    assert.equal(page.title, 'Company');
    const pack = expectOk(await api.get('/api/brain/context-packs/task-7'));
    assert.equal(pack.path, 'brain/context-packs/task-7.md');
    expectError(await api.get('/api/brain/context-packs/..%2F..%2Fruntime%2Fzi-ver'), 400, 'ERR_PATH_REFUSED');
    const found = expectOk(await api.get('/api/brain/pages?q=FOOTER%20KIT'));
    assert.deepEqual(
      found.pages.map((entry: any) => entry.path),
      ['brain/products/footer-kit.md'],
    );
    const summary = expectOk(await api.get('/api/brain'));
    assert.ok(summary.pages.length >= 3);
  });

  it('marks a page obsolete and records a patch and an event', async () => {
    expectOk(await api.post('/api/brain/documents/mark', { path: 'brain/products/footer-kit.md', status: 'obsolete' }));
    const source = fs.readFileSync(path.join(service.hq, 'brain/products/footer-kit.md'), 'utf8');
    assert.match(source, /^---\n[\s\S]*status: obsolete/);
    const snap = await snapshot(api);
    assert.equal(
      snap.brain.pages.find((entry: any) => entry.path === 'brain/products/footer-kit.md').status,
      'obsolete',
    );
    assert.equal(snap.brain.recent_patches.length, 2);
    assert.equal(snap.events[0].type, 'brain.knowledge.marked_obsolete');
    const lint = expectOk(await api.post('/api/brain/lint', {}));
    assert.equal(lint.status, 'attention');
    assert.equal((await snapshot(api)).brain.lint_status.status, 'attention');
  });

  it('appends a correction exactly as typed', async () => {
    expectOk(
      await api.post('/api/brain/documents/mark', { path: 'brain/company.md', correction: '  We also build headers.' }),
    );
    const page = expectOk(await api.get('/api/brain/documents?path=brain%2Fcompany.md'));
    assert.match(page.markdown, /## Correction \([^)]+\)\n\n {2}We also build headers\.\n$/);
  });

  const refusals: Array<[string, Record<string, unknown>, number, RegExp]> = [
    ['a patch record', { path: 'brain/patches/p1.md', status: 'obsolete' }, 409, /knowledge pages/],
    ['a context record', { path: 'brain/context-packs/task-7.md', status: 'obsolete' }, 409, /knowledge pages/],
    ['a blank correction', { path: 'brain/company.md', correction: '   ' }, 400, /correction is empty/],
    ['an unknown status', { path: 'brain/company.md', status: 'great' }, 400, /obsolete/],
    ['a path outside the brain', { path: '../runtime/zi-ver.token', status: 'obsolete' }, 400, /\.\./],
  ];
  for (const [name, body, status, message] of refusals) {
    it(`refuses to mark ${name}`, async () => {
      const response = await api.post('/api/brain/documents/mark', body);
      assert.equal(response.status, status, response.text);
      assert.match(response.body.error.message, message);
    });
  }
});
