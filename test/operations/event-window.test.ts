/** The snapshot's kept window of newest events: always the same bytes as reading the log afresh. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { openStore, type Store } from '../../src/store/index.ts';
import { EventWindow } from '../../src/workspace/event-window.ts';
import { makeTempHq } from '../helpers/service.ts';

const LIMIT = 30;
const hq = makeTempHq();
const store = openStore(hq);

after(() => {
  store.close();
  fs.rmSync(path.dirname(hq), { recursive: true, force: true });
});

/** The newest `limit` events read from the log in one go, newest first. */
function readAfresh(log: Store, limit: number): string {
  const texts = log.db.prepare('SELECT data FROM events ORDER BY seq DESC LIMIT ?').pluck().all(limit) as string[];
  return `[${texts.join(',')}]`;
}

function file(count: number, label: string): void {
  store.transaction(() => {
    for (let i = 0; i < count; i += 1) {
      // Multi-byte text: the window cuts by bytes, not by characters.
      store.appendEvent({
        type: 'task.updated',
        entity_type: 'task',
        entity_id: 'task-1',
        summary: `${label} ${i} ✓ é`,
      });
    }
  });
}

describe('the event window', () => {
  it('matches the log read afresh as events arrive one by one, in bursts and beyond its size', () => {
    const window = new EventWindow(LIMIT);
    const text = () => Buffer.concat(window.parts(store)).toString('utf8');
    assert.equal(text(), readAfresh(store, LIMIT), 'the events a new HQ starts with');
    // Fewer than the window; many single ones (more pieces than are kept apart); a burst that
    // cuts into the oldest piece; one larger than the window.
    const arrivals = [1, 1, 2, 3, ...Array<number>(20).fill(1), 10, LIMIT + 2, 1];
    arrivals.forEach((count, step) => {
      file(count, `step ${step}`);
      assert.equal(text(), readAfresh(store, LIMIT), `after step ${step}`);
    });
    assert.equal(JSON.parse(text()).length, LIMIT);
  });
});
