import assert from 'node:assert/strict';
import { it } from 'node:test';
import { parseNumstat } from '../../src/engine/repository/changes.ts';

it('reads git diff --numstat -z: line counts, binary files and names with tabs or newlines', () => {
  const output = '3\t1\tsrc/app.ts\0-\t-\tlogo.png\0' + '0\t2\tnotes/a\tb.md\0' + '1\t0\tline\nbreak.txt\0';
  assert.deepEqual(parseNumstat(output), [
    { path: 'src/app.ts', added: 3, removed: 1 },
    { path: 'logo.png', added: null, removed: null },
    { path: 'notes/a\tb.md', added: 0, removed: 2 },
    { path: 'line\nbreak.txt', added: 1, removed: 0 },
  ]);
  assert.deepEqual(parseNumstat(''), []);
});
