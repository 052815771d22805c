import { describe, expect, it } from 'vitest';
import { assetPathNeedsWarning } from './asset-path';

describe('assetPathNeedsWarning', () => {
  it.each([
    ['', false],
    [null, false],
    ['/home/ada/project', false],
    ['  /srv/app  ', false],
    ['project', true],
    ['./project', true],
    ['~/project', true],
    ['https://example.com/repo.git', true],
  ])('warns about %j: %s', (path, warns) => expect(assetPathNeedsWarning(path)).toBe(warns));
});
