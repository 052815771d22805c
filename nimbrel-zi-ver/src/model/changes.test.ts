import { describe, expect, it } from 'vitest';
import { parseDiff } from './changes';

// As `git diff` prints a change to the middle of a file and an added last line without a newline.
const DIFF = [
  'diff --git a/notes.txt b/notes.txt',
  'index 3b18e51..8c1f2a4 100644',
  '--- a/notes.txt',
  '+++ b/notes.txt',
  '@@ -2,3 +2,3 @@ intro',
  ' two',
  '-three',
  '+THREE',
  ' four',
  '@@ -10 +10,2 @@',
  ' ten',
  '+eleven',
  '\\ No newline at end of file',
  '',
].join('\n');

describe('a unified diff as rows', () => {
  it('numbers each side from its hunk header and leaves the other side empty', () => {
    const rows = parseDiff(DIFF).map((row) => [row.kind, row.old, row.new, row.text]);
    expect(rows).toEqual([
      ['meta', null, null, 'diff --git a/notes.txt b/notes.txt'],
      ['meta', null, null, 'index 3b18e51..8c1f2a4 100644'],
      ['meta', null, null, '--- a/notes.txt'],
      ['meta', null, null, '+++ b/notes.txt'],
      ['hunk', null, null, '@@ -2,3 +2,3 @@ intro'],
      ['context', 2, 2, ' two'],
      ['removed', 3, null, '-three'],
      ['added', null, 3, '+THREE'],
      ['context', 4, 4, ' four'],
      ['hunk', null, null, '@@ -10 +10,2 @@'],
      ['context', 10, 10, ' ten'],
      ['added', null, 11, '+eleven'],
      ['meta', null, null, '\\ No newline at end of file'],
    ]);
  });

  it.each([
    ['an empty diff', '', [['meta', '']]],
    [
      'a pure rename, which has no hunk',
      'diff --git a/a b/b\nsimilarity index 100%\n',
      [
        ['meta', 'diff --git a/a b/b'],
        ['meta', 'similarity index 100%'],
      ],
    ],
  ])('reads %s as header lines only', (_, diff, expected) => {
    expect(parseDiff(diff).map((row) => [row.kind, row.text])).toEqual(expected);
  });
});
