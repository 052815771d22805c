/**
 * What a crash interrupts is finished or undone at the next start: a brain page and its event land
 * both or neither, and upload folders no record claims are removed.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openStore } from '../../src/store/index.ts';
import { commitFilesWithEvent } from '../../src/workspace/file-commit.ts';
import { UNCLAIMED_NOTE_PREFIX } from '../../src/workspace/uploads.ts';
import { makeTempHq, runCli, startService } from '../helpers/service.ts';
import { snapshot, type TestService } from './support.ts';

const hq = makeTempHq();
const page = path.join(hq, 'brain', 'company.md');
const brainEvent = (summary: string) => ({
  type: 'brain.knowledge.corrected',
  entity_type: 'company',
  entity_id: 'brain/company.md',
  summary,
});
let service: TestService;

/** Runs `fn` while renames fail, as a power loss right after the commit would leave things. */
function withoutRenames(fn: () => void): void {
  const rename = fs.renameSync;
  fs.renameSync = () => {
    throw new Error('power lost');
  };
  try {
    assert.throws(fn, /power lost/);
  } finally {
    fs.renameSync = rename;
  }
}

before(async () => {
  const first = await startService({ hq });
  await first.stop({ keepHq: true });
  fs.writeFileSync(page, '# Company\n\nOld text.\n');
  const store = openStore(hq);
  try {
    const workspace = { hq, store };
    // Crash before the commit: the event never reached the store.
    const appendEvent = store.appendEvent.bind(store);
    store.appendEvent = () => {
      throw new Error('crashed before the commit');
    };
    assert.throws(() =>
      commitFilesWithEvent(workspace, [{ target: page, content: '# Company\n\nLost.\n' }], brainEvent('lost')),
    );
    store.appendEvent = appendEvent;
    // Crash after the commit: the event is stored, the page not yet renamed into place.
    withoutRenames(() =>
      commitFilesWithEvent(workspace, [{ target: page, content: '# Company\n\nNew text.\n' }], brainEvent('kept')),
    );
    fs.writeFileSync(path.join(hq, 'brain', '.log.md.0123.pending'), 'a write that never committed');
    // Uploads: a staging folder, a folder no record claimed, and a folder of the user's own.
    for (const folder of ['.incoming-abc', 'task-9', 'my-files']) {
      fs.mkdirSync(path.join(hq, 'uploads', folder));
      fs.writeFileSync(path.join(hq, 'uploads', folder, 'note.txt'), 'x');
    }
    store.setMeta(`${UNCLAIMED_NOTE_PREFIX}task-9`, 'task-9');
  } finally {
    store.close();
  }
  service = await startService({ hq });
});

after(async () => {
  await service?.stop({ keepHq: true });
  await runCli(['stop', '--hq', hq]);
  fs.rmSync(path.dirname(hq), { recursive: true, force: true });
});

describe('the next start after a crash', () => {
  it('finishes a brain write whose event was stored and drops one whose event was not', async () => {
    assert.equal(fs.readFileSync(page, 'utf8'), '# Company\n\nNew text.\n');
    const summaries = (await snapshot(service.api)).events.map((event: any) => event.summary);
    assert.ok(summaries.includes('kept'));
    assert.ok(!summaries.includes('lost'));
    const leftovers = fs.readdirSync(path.join(hq, 'brain')).filter((name) => name.endsWith('.pending'));
    assert.deepEqual(leftovers, []);
  });

  it('removes unfinished and unclaimed upload folders and keeps everything else', () => {
    assert.deepEqual(fs.readdirSync(path.join(hq, 'uploads')).sort(), ['my-files']);
  });
});
