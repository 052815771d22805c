import { describe, expect, it } from 'vitest';
import { formatElapsed } from './elapsed';

describe('formatElapsed', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [61_000, '1:01'],
    [3_600_000, '1:00:00'],
    [3_725_000, '1:02:05'],
    // A clock a little behind the service's must not show a negative time.
    [-4_000, '0:00'],
  ])('reads %i ms as %s', (milliseconds, shown) => expect(formatElapsed(milliseconds)).toBe(shown));
});
