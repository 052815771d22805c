/**
 * A service started under `umask 000` still creates nothing group- or other-writable: private
 * folders (work/, uploads/) are 0700 with files 0600, document folders 0755 with files 0644.
 * Folders an earlier, laxer life left behind are put right too.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeTempHq, startService } from '../helpers/service.ts';
import { activeAdapter, eventually, expectOk, hire, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;
let taskId: string;
let uploadFolder: string;

/**
 * An adapter that leaves two output files: one made with the mode its umask gives, one it opens
 * to everyone on purpose (only its copy in reports/ is the service's).
 */
const ADAPTER_SCRIPT = `
const fs = require('node:fs');
fs.writeFileSync('out.txt', 'output');
fs.writeFileSync('wide.txt', 'output');
fs.chmodSync('wide.txt', 0o777);
console.log(JSON.stringify({ summary: 'done', files: ['out.txt', 'wide.txt'] }));
`;

before(async () => {
  const hq = makeTempHq();
  const previous = process.umask(0o000);
  try {
    // Left by an earlier life under the same umask.
    for (const folder of ['work', 'reports']) fs.mkdirSync(path.join(hq, folder), { recursive: true, mode: 0o777 });
    service = await startService({ hq });
  } finally {
    process.umask(previous);
  }
  api = service.api;
  await activeAdapter(api, 'writer', { args: ['-e', ADAPTER_SCRIPT] });
  const employee = await hire(api, 'Writer', 'writer');
  const form = new FormData();
  form.append('description', 'Summarise the attached notes.');
  form.append('files', new Blob(['notes']), 'notes/today.txt');
  const upload = await api.fetch('/api/ideas/upload', { method: 'POST', body: form });
  assert.equal(upload.status, 201, await upload.clone().text());
  const idea = (await upload.json()) as { id: string; status: string; uploads: string[] };
  taskId = idea.id;
  uploadFolder = path.join(service.hq, ...idea.uploads[0]!.split('/').slice(0, 2));
  const act = (action: string, payload = {}) =>
    api.post(`/api/tasks/${taskId}/action`, { action, payload }).then((response) => expectOk(response));
  if (idea.status === 'idea') await act('spec');
  await act('assign', { employee_id: employee });
  await eventually(api, (snap) => snap.tasks.find((task: any) => task.id === taskId)?.status === 'reported');
});

after(() => service?.stop());

function modeOf(file: string): number {
  return fs.lstatSync(file).mode & 0o777;
}

function everything(folder: string): string[] {
  return fs.readdirSync(folder, { recursive: true, encoding: 'utf8' }).map((name) => path.join(folder, name));
}

const octal = (mode: number) => mode.toString(8).padStart(4, '0');

describe('a service started under umask 000', () => {
  it('leaves nothing in the HQ group- or other-writable', () => {
    const wide = path.join(service.hq, 'work', taskId, 'attempt-1', 'wide.txt');
    const writable = [service.hq, ...everything(service.hq)]
      .filter((file) => file !== wide && !fs.lstatSync(file).isSymbolicLink() && (modeOf(file) & 0o022) !== 0)
      .map((file) => `${path.relative(service.hq, file)} ${octal(modeOf(file))}`);
    assert.deepEqual(writable, []);
  });

  it('keeps work/ and the task and attempt folders in it private', () => {
    const folders = ['work', `work/${taskId}`, `work/${taskId}/attempt-1`];
    for (const folder of folders) assert.equal(octal(modeOf(path.join(service.hq, folder))), '0700', folder);
    assert.equal(octal(modeOf(path.join(service.hq, 'work', taskId, 'attempt-1.request.json'))), '0600');
  });

  it('keeps uploads private: folders 0700, files 0600', () => {
    const uploads = path.join(service.hq, 'uploads');
    const folders = [uploads, uploadFolder, path.join(uploadFolder, 'notes')];
    for (const folder of folders) assert.equal(octal(modeOf(folder)), '0700', path.relative(service.hq, folder));
    const files = everything(uploads).filter((file) => fs.lstatSync(file).isFile());
    assert.ok(files.length > 0);
    for (const file of files) assert.equal(octal(modeOf(file)), '0600', path.relative(service.hq, file));
  });

  it('gives documents folders 0755 and files 0644, the copied output file included', () => {
    const documents = ['reports', 'memory', 'brain', 'dashboards'].map((root) => path.join(service.hq, root));
    const files = documents.flatMap(everything).filter((file) => fs.lstatSync(file).isFile());
    for (const name of [`reports/${taskId}.md`, `reports/${taskId}/out.txt`, `reports/${taskId}/wide.txt`]) {
      assert.ok(files.includes(path.join(service.hq, name)), `${name} was written`);
    }
    assert.ok(
      files.some((file) => file.includes(`${path.sep}context-packs${path.sep}`)),
      'a context pack',
    );
    for (const file of files) assert.equal(octal(modeOf(file)), '0644', path.relative(service.hq, file));
    const folders = [...documents, ...documents.flatMap(everything)].filter((file) => fs.lstatSync(file).isDirectory());
    for (const folder of folders) assert.equal(octal(modeOf(folder)), '0755', path.relative(service.hq, folder));
  });
});
