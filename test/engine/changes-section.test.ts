import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { changesSection } from '../../src/engine/documents/report.ts';

const repository = { path: '/src/site', branch: 'nimbrel/task-4', base: '0123456789abcdef0123456789abcdef01234567' };

describe("the report's Changes section", () => {
  it('lists each path with its counts, binary files as such, and how to take the work', () => {
    const text = changesSection({
      repository,
      patchFile: '/x/changes.patch',
      paths: [
        { path: 'README.md', added: 3, removed: 1 },
        { path: 'logo.png', added: null, removed: null },
      ],
    });
    assert.equal(
      text,
      [
        '## Changes',
        '',
        'Branch `nimbrel/task-4` of /src/site, from 0123456789ab.',
        '',
        '- `README.md`: +3 -1',
        '- `logo.png`: binary',
        '',
        'Take the work with `git merge nimbrel/task-4` in /src/site; the full diff is changes.patch.',
        '',
      ].join('\n'),
    );
  });

  const cases: Array<[string, number, RegExp]> = [
    ['says only that when nothing changed', 0, /\n\nNo files changed.\n$/],
    ['lists 200 paths and counts the rest', 250, /- `file-199`: \+1 -0\n- and 50 more paths\n/],
  ];
  for (const [name, count, expected] of cases) {
    it(name, () => {
      const paths = Array.from({ length: count }, (_, i) => ({ path: `file-${i}`, added: 1, removed: 0 }));
      const text = changesSection({ repository, patchFile: '/x/changes.patch', paths });
      assert.match(text, expected);
      assert.doesNotMatch(text, /file-200/);
      if (count === 0) assert.doesNotMatch(text, /git merge|changes\.patch/);
    });
  }
});
