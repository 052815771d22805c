/** The snapshot's kept window of newest events: always the same bytes as reading the log afresh. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { openStore, type Store } from '../../src/store/index.ts';
import { EventWindow } from '../../src/workspace/event-window.ts';
import { makeTempHq } from '../helpers/service.ts';

const LIMIT = 5;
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
    assert.equal(window.bytes(store).toString('utf8'), readAfresh(store, LIMIT), 'the events a new HQ starts with');
    // Fewer than the window, one at a time, a burst that pushes some out, one larger than the window.
    for (const [count, label] of [
      [1, 'first'],
      [1, 'second'],
      [2, 'pair'],
      [3, 'burst'],
      [LIMIT + 2, 'flood'],
      [1, 'last'],
    ] as const) {
      file(count, label);
      const kept = window.bytes(store);
      assert.equal(kept.toString('utf8'), readAfresh(store, LIMIT), `after ${label}`);
      assert.equal(JSON.parse(kept.toString('utf8')).length, Math.min(store.eventCount(), LIMIT));
    }
    assert.equal(window.bytes(store), window.bytes(store), 'no new event: the kept bytes as they are');
  });
});
