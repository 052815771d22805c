import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService } from '../helpers/service.ts';
import { expectOk, snapshot, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;

before(async () => {
  service = await startService();
  api = service.api;
});

after(async () => {
  await service?.stop();
});

interface FilePart {
  name: string;
  content: string | Uint8Array<ArrayBuffer>;
}

function form(fields: Record<string, string>, files: FilePart[]): FormData {
  const data = new FormData();
  for (const [key, value] of Object.entries(fields)) data.append(key, value);
  for (const file of files) data.append('files', new Blob([file.content]), file.name);
  return data;
}

async function upload(data: FormData): Promise<{ status: number; body: any }> {
  const response = await api.fetch('/api/ideas/upload', { method: 'POST', body: data });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

/** Everything under the HQ except its runtime and state folders, as relative paths. */
function hqFiles(): string[] {
  const found: string[] = [];
  const walk = (relative: string): void => {
    for (const entry of fs.readdirSync(path.join(service.hq, relative), { withFileTypes: true })) {
      const child = relative ? `${relative}/${entry.name}` : entry.name;
      if (child === 'runtime' || child === 'state') continue;
      if (entry.isDirectory()) walk(child);
      else found.push(child);
    }
  };
  walk('');
  return found.sort();
}

describe('ideas with uploaded files', () => {
  it('stores each file under uploads/<task id>/ with its relative name cleaned', async () => {
    const names: Array<[string, string]> = [
      ['notes.txt', 'notes.txt'],
      ['docs/specs/a.md', 'docs/specs/a.md'],
      ['../../etc/passwd', 'etc/passwd'],
      ['/abs/path.txt', 'abs/path.txt'],
      ['win\\dir\\file.txt', 'win/dir/file.txt'],
      ['.env', '_env'],
      ['a/./b/../c.txt', 'a/b/c.txt'],
      ['what?.txt', 'what_.txt'],
      ['50%25 off.txt', '50_25 off.txt'],
      ['报告.md', '报告.md'],
      ['...', 'file'],
      ['notes.txt', 'notes-2.txt'],
      ['trailing. ', 'trailing'],
    ];
    const before = hqFiles();
    const result = await upload(
      form(
        { description: 'Review these notes', auto_generate_spec: 'false' },
        names.map(([name], index) => ({ name, content: `content ${index}` })),
      ),
    );
    assert.equal(result.status, 201, JSON.stringify(result.body));
    const task = result.body;
    assert.equal(task.status, 'idea');
    const expected = names.map(([, cleaned]) => `uploads/${task.id}/${cleaned}`);
    assert.deepEqual(task.uploads, expected);
    names.forEach(([,], index) => {
      assert.equal(fs.readFileSync(path.join(service.hq, expected[index]), 'utf8'), `content ${index}`);
    });
    const added = hqFiles().filter((file) => !before.includes(file));
    assert.deepEqual(added.sort(), [...expected].sort(), 'nothing is written anywhere else');
  });

  it('takes the idea fields from the form, specifies it, and makes a readable document of each file', async () => {
    const product = expectOk(await api.post('/api/products', { name: 'Upload Product', asset_uri: '' }), 201);
    const result = await upload(
      form(
        {
          description: 'Summarise the attached interview.\n- key quotes\n- open questions',
          product_id: product.id,
          preferred_assignee_employee_id: 'ceo-agent',
          attachments: JSON.stringify([os.tmpdir()]),
          auto_generate_spec: 'true',
        },
        [{ name: 'interviews/one.md', content: '# Interview one\n\nQuote.' }],
      ),
    );
    assert.equal(result.status, 201, JSON.stringify(result.body));
    assert.equal(result.body.status, 'spec');
    assert.equal(result.body.product_id, product.id);
    assert.deepEqual(result.body.attachments, [os.tmpdir()]);
    assert.deepEqual(result.body.scope, ['key quotes', 'open questions']);
    const document = expectOk(await api.get(`/api/documents?path=${encodeURIComponent(result.body.uploads[0])}`));
    assert.equal(document.title, 'Interview one');
  });

  it('makes a schedule when the form carries one', async () => {
    const schedule = JSON.stringify({
      cadence: 'daily',
      next_run_at: '2033-01-01T08:00:00Z',
      end_at: null,
      timezone: 'UTC',
    });
    const result = await upload(
      form({ description: 'Daily log review', auto_generate_spec: 'true', schedule }, [
        { name: 'log.txt', content: 'x' },
      ]),
    );
    assert.equal(result.status, 201, JSON.stringify(result.body));
    assert.match(result.body.id, /^schedule-\d+$/);
    assert.equal(result.body.status, 'active');
    assert.ok(fs.existsSync(path.join(service.hq, 'uploads', result.body.id, 'log.txt')));
  });

  it('never writes into or removes a folder that already holds the next id', async () => {
    const previous = expectOk(
      await api.post('/api/ideas', { description: 'placeholder', auto_generate_spec: false }),
      201,
    );
    const nextId = `task-${Number(previous.id.replace('task-', '')) + 1}`;
    // Left from an earlier workspace in this HQ, such as one whose state/ was reset.
    const kept = path.join(service.hq, 'uploads', nextId, 'kept.txt');
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    fs.writeFileSync(kept, 'earlier file');
    const result = await upload(
      form({ description: 'New files', auto_generate_spec: 'false' }, [{ name: 'kept.txt', content: 'new file' }]),
    );
    assert.equal(result.status, 201, JSON.stringify(result.body));
    assert.equal(result.body.id, nextId);
    assert.equal(fs.readFileSync(kept, 'utf8'), 'earlier file');
    assert.deepEqual(result.body.uploads, [`uploads/${nextId}-2/kept.txt`]);
    const document = expectOk(await api.get(`/api/documents?path=${encodeURIComponent(result.body.uploads[0])}`));
    assert.match(document.markdown, /new file/);
  });

  const refusals: Array<[string, () => FormData, number, string, RegExp]> = [
    [
      'more than 20 files',
      () =>
        form(
          { description: 'too many', auto_generate_spec: 'false' },
          Array.from({ length: 21 }, (_, i) => ({ name: `f${i}.txt`, content: 'x' })),
        ),
      413,
      'ERR_UPLOAD_LIMIT',
      /at most 20 files/,
    ],
    [
      'a file over 25 MB',
      () =>
        form({ description: 'too big', auto_generate_spec: 'false' }, [
          { name: 'big.bin', content: new Uint8Array(25 * 1024 * 1024 + 1) },
        ]),
      413,
      'ERR_UPLOAD_LIMIT',
      /too large/,
    ],
    [
      'a form without files',
      () => form({ description: 'no files', auto_generate_spec: 'false' }, []),
      400,
      'ERR_VALIDATION',
      /at least one file/,
    ],
    [
      'an empty description',
      () => form({ description: ' ', auto_generate_spec: 'false' }, [{ name: 'a.txt', content: 'x' }]),
      400,
      'ERR_VALIDATION',
      /description is empty/,
    ],
    [
      'a malformed auto_generate_spec',
      () => form({ description: 'x', auto_generate_spec: 'yes' }, [{ name: 'a.txt', content: 'x' }]),
      400,
      'ERR_VALIDATION',
      /auto_generate_spec/,
    ],
    [
      'attachments that are not JSON',
      () =>
        form({ description: 'x', attachments: '/srv', auto_generate_spec: 'false' }, [{ name: 'a.txt', content: 'x' }]),
      400,
      'ERR_VALIDATION',
      /JSON/,
    ],
    [
      'an unknown field',
      () => form({ description: 'x', owner: 'me', auto_generate_spec: 'false' }, [{ name: 'a.txt', content: 'x' }]),
      400,
      'ERR_VALIDATION',
      /Unknown upload field/,
    ],
  ];
  for (const [name, build, status, code, message] of refusals) {
    it(`refuses ${name} and keeps nothing of it`, async () => {
      const filesBefore = hqFiles();
      const versionsBefore = (await snapshot(api)).entity_versions;
      const result = await upload(build());
      assert.equal(result.status, status, JSON.stringify(result.body));
      assert.equal(result.body.error.code, code);
      assert.match(result.body.error.message, message);
      assert.deepEqual(hqFiles(), filesBefore, 'no file is left behind');
      assert.deepEqual(
        fs.readdirSync(path.join(service.hq, 'uploads')).filter((entry) => entry.startsWith('.')),
        [],
      );
      assert.deepEqual((await snapshot(api)).entity_versions, versionsBefore, 'no record is created');
    });
  }

  it('refuses a JSON body sent to the upload route', async () => {
    const response = await api.post('/api/ideas/upload', { description: 'json' });
    assert.equal(response.status, 415);
    assert.equal(response.body.error.code, 'ERR_UNSUPPORTED_MEDIA_TYPE');
  });
});
