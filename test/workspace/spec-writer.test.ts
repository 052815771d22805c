/** The built-in spec writer: titles that stay readable, and requested actions that drop no request. */
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { titleFromIdea, writeSpec } from '../../src/workspace/spec-writer.ts';

describe('the title of an idea', () => {
  const cases: Array<[string, string, string]> = [
    ['a short first sentence', 'Tidy the docs. Then more.', 'Tidy the docs'],
    [
      'a long line, cut at a word',
      'Make the export button work for every single customer in the whole wide world and beyond please',
      'Make the export button work for every single customer in the whole wide world…',
    ],
    [
      'a cut inside code, which is left out whole',
      'Fix the crash when the adapter returns an empty result in `src/engine/run-attempt.ts` today',
      'Fix the crash when the adapter returns an empty result in…',
    ],
    [
      'a cut inside bold text',
      'Rename the **very important and rather long setting name that nobody understands** please',
      'Rename the…',
    ],
  ];
  for (const [name, idea, title] of cases) {
    it(`keeps ${name}`, () => {
      const written = titleFromIdea(idea);
      assert.equal(written, title);
      assert.ok(written.length <= 80);
    });
  }
});

describe('the requested actions of a spec', () => {
  const cases: Array<[string, string, string[]]> = [
    [
      'sentences',
      'Fix the login timeout in `auth.ts`. Also add a test for it.',
      ['Fix the login timeout in `auth.ts`', 'Also add a test for it'],
    ],
    [
      'a request and its bullet points',
      'Write the release notes.\n- collect changes\n- write them up\n- send them',
      ['Write the release notes', 'collect changes', 'write them up', 'send them'],
    ],
  ];
  for (const [name, idea, requests] of cases) {
    it(`carries every request of ${name}, the main one first`, () => {
      const actions = writeSpec({ description: idea }).requested_actions;
      assert.deepEqual(
        actions.filter((action) => action.startsWith('Carry out: ')),
        requests.map((request) => `Carry out: ${request}.`),
      );
    });
  }
});
