import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { anchorOf, isKnownTimeZone, nextRunAfter } from '../../src/engine/schedules/next-run.ts';
import type { Cadence } from '../../src/store/index.ts';

/** Runs of a schedule first due at `first`, each computed after the previous one fired. */
function runs(cadence: Cadence, first: string, zone: string, count: number): string[] {
  const anchor = anchorOf(first, zone);
  const out = [new Date(first).toISOString()];
  while (out.length < count) {
    const next = nextRunAfter(cadence, anchor, zone, new Date(out[out.length - 1]));
    assert.ok(next);
    out.push(next.toISOString());
  }
  return out;
}

describe('next run', () => {
  for (const [cadence, first, expected] of [
    [
      'daily',
      '2026-06-01T09:00:00+02:00',
      ['2026-06-01T07:00:00.000Z', '2026-06-02T07:00:00.000Z', '2026-06-03T07:00:00.000Z'],
    ],
    [
      'weekly',
      '2026-06-03T09:00:00+02:00',
      ['2026-06-03T07:00:00.000Z', '2026-06-10T07:00:00.000Z', '2026-06-17T07:00:00.000Z'],
    ],
    // The 31st falls on the last day of shorter months and comes back when the month has one.
    [
      'monthly',
      '2026-01-31T09:00:00+01:00',
      ['2026-01-31T08:00:00.000Z', '2026-02-28T08:00:00.000Z', '2026-03-31T07:00:00.000Z'],
    ],
  ] as const) {
    it(`${cadence} keeps the time of day in the zone`, () => {
      assert.deepEqual(runs(cadence, first, 'Europe/Berlin', 3), expected);
    });
  }

  it('once has no next run', () => {
    assert.equal(
      nextRunAfter('once', anchorOf('2026-06-01T09:00:00Z', 'UTC'), 'UTC', new Date('2026-06-01T09:00:00Z')),
      null,
    );
  });

  it('runs once at the end of the gap on the spring-forward night, then at the usual time again', () => {
    // New York skips 02:00-03:00 on 2026-03-08.
    assert.deepEqual(runs('daily', '2026-03-07T02:30:00-05:00', 'America/New_York', 3), [
      '2026-03-07T07:30:00.000Z',
      '2026-03-08T07:00:00.000Z', // 03:00 EDT, the first valid time after 02:30
      '2026-03-09T06:30:00.000Z', // 02:30 EDT
    ]);
  });

  it('runs once on the fall-back night that repeats 01:00-02:00', () => {
    assert.deepEqual(runs('daily', '2026-10-31T01:30:00-04:00', 'America/New_York', 3), [
      '2026-10-31T05:30:00.000Z',
      '2026-11-01T05:30:00.000Z', // the first 01:30 (EDT); the second one (EST) does not run
      '2026-11-02T06:30:00.000Z',
    ]);
  });

  it('after downtime the next run is the first one after now, not each missed one', () => {
    const anchor = anchorOf('2026-06-01T09:00:00Z', 'UTC');
    const next = nextRunAfter('daily', anchor, 'UTC', new Date('2026-06-05T12:00:00Z'));
    assert.equal(next?.toISOString(), '2026-06-06T09:00:00.000Z');
  });

  it('knows IANA zones and "local", and nothing else', () => {
    for (const [zone, known] of [
      ['Europe/Berlin', true],
      ['local', true],
      ['UTC', true],
      ['Mars/Olympus', false],
      ['', false],
    ] as const) {
      assert.equal(isKnownTimeZone(zone), known, zone);
    }
  });
});
