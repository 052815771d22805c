import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { extractAnswer } from '../../src/engine/answer-extractor.ts';

const fence = (body: string) => `\`\`\`json\n${body}\n\`\`\``;

describe('the answer extractor', () => {
  const cases: Array<{ name: string; text: string; expect: Record<string, unknown> }> = [
    {
      name: 'takes the last fenced json block, not an earlier one',
      text: `Plan:\n${fence('{"summary": "draft"}')}\nFinal:\n${fence('{"status": "blocked", "blocked_reason": "no keys"}')}\n`,
      expect: { status: 'blocked', blocked_reason: 'no keys', summary: '' },
    },
    {
      name: 'prefers a fenced block to a bare object after it',
      text: `${fence('{"summary": "fenced"}')}\nand then {"summary": "bare"}`,
      expect: { summary: 'fenced' },
    },
    {
      name: 'takes the last top-level object in prose, not one nested inside it',
      text: 'First {"summary": "early"} then {"summary": "late", "spec": {"goal": "g"}} done.',
      expect: { summary: 'late', spec: { goal: 'g' } },
    },
    {
      name: 'reads braces inside strings as text',
      text: 'Answer: {"summary": "use {x} and \\"}\\" here", "files": ["a}.md"]}',
      expect: { summary: 'use {x} and "}" here', files: ['a}.md'] },
    },
    {
      name: 'skips a last block that is not a result (no result member) for an earlier one that is',
      text: `${fence('{"summary": "the answer"}')}\nExample config:\n${fence('{"port": 8080}')}`,
      expect: { summary: 'the answer' },
    },
    {
      name: 'skips a block whose status is not a verdict',
      text: `{"summary": "good"}\n${fence('{"status": "maybe", "summary": "bad"}')}`,
      expect: { summary: 'good' },
    },
    {
      name: 'survives unbalanced braces in prose before the answer',
      text: 'if (x) { return; and so on\n{"summary": "after the brace"}',
      expect: { summary: 'after the brace' },
    },
    {
      name: 'falls back to the first line as summary and the whole text as output',
      text: '\nAll done.\nThe notes are in the wiki; see {the wiki}.',
      expect: {
        status: 'reported',
        summary: 'All done.',
        output: '\nAll done.\nThe notes are in the wiki; see {the wiki}.',
      },
    },
  ];
  for (const { name, text, expect } of cases) {
    it(name, () => {
      const result = extractAnswer(text);
      for (const [key, value] of Object.entries(expect))
        assert.deepEqual(result[key as keyof typeof result], value, key);
    });
  }

  it('gives up on text full of unbalanced braces instead of scanning it again for each one', () => {
    const result = extractAnswer(`${'{'.repeat(200_000)} no answer`);
    assert.equal(result.summary.length, 200);
  });
});
