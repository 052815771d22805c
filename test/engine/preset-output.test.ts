/** The readable lines of the live output, one per event of each preset's stream. */
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { presetDriver, presetLineFormatter, presetRunNote } from '../../src/engine/preset-drivers.ts';

const line = (event: unknown) => JSON.stringify(event);

describe('claude-code events as readable lines', () => {
  const format = presetLineFormatter('claude-code')!;
  const cases: Array<[string, string, string | null]> = [
    [
      'the session start',
      line({ type: 'system', subtype: 'init', model: 'claude-sonnet-4-5' }),
      'session started (claude-sonnet-4-5)',
    ],
    [
      'assistant text on one line',
      line({ type: 'assistant', message: { content: [{ type: 'text', text: 'Reading\n  the repo.' }] } }),
      'Reading the repo.',
    ],
    [
      'a tool call with its command',
      line({
        type: 'assistant',
        message: { content: [{ type: 'tool_use', name: 'Bash', input: { command: 'npm test' } }] },
      }),
      '→ Bash npm test',
    ],
    [
      'a file tool with its path',
      line({
        type: 'assistant',
        message: { content: [{ type: 'tool_use', name: 'Edit', input: { file_path: 'src/a.ts' } }] },
      }),
      '→ Edit src/a.ts',
    ],
    [
      'a tool result is left out unless it is an error',
      line({ type: 'user', message: { content: [{ type: 'tool_result', content: 'ok' }] } }),
      null,
    ],
    [
      'a failed tool',
      line({ type: 'user', message: { content: [{ type: 'tool_result', is_error: true, content: 'denied' }] } }),
      '← error: denied',
    ],
    ['the end with its cost', line({ type: 'result', is_error: false, total_cost_usd: 0.0421 }), 'finished ($0.0421)'],
    [
      'an error envelope',
      line({ type: 'result', is_error: true, result: 'Credit balance is too low' }),
      'error: Credit balance is too low',
    ],
    ['a line that is not JSON, as it is', 'warning: slow network', 'warning: slow network'],
    ['an empty line', '   ', null],
  ];
  for (const [name, input, expected] of cases) it(name, () => assert.equal(format(input), expected));
});

describe('codex events as readable lines', () => {
  const format = presetLineFormatter('codex')!;
  const command = { id: 'item_1', type: 'command_execution', command: 'bash -lc ls' };
  const cases: Array<[string, string, string | null]> = [
    ['the thread start is left out', line({ type: 'thread.started', thread_id: 't' }), null],
    [
      'a command as it starts',
      line({ type: 'item.started', item: { ...command, status: 'in_progress' } }),
      '$ bash -lc ls',
    ],
    [
      'a command with its exit status',
      line({ type: 'item.completed', item: { ...command, exit_code: 0, status: 'completed' } }),
      '$ bash -lc ls → exit 0',
    ],
    [
      'the agent message',
      line({ type: 'item.completed', item: { id: 'i', type: 'agent_message', text: 'Done.' } }),
      'Done.',
    ],
    [
      'reasoning',
      line({ type: 'item.completed', item: { id: 'i', type: 'reasoning', text: '**Plan**' } }),
      'thinking: **Plan**',
    ],
    [
      'file changes',
      line({
        type: 'item.completed',
        item: { id: 'i', type: 'file_change', changes: [{ path: 'a.md', kind: 'add' }] },
      }),
      'edited a.md (add)',
    ],
    [
      'token use at the end of a turn',
      line({ type: 'turn.completed', usage: { input_tokens: 10, cached_input_tokens: 0, output_tokens: 5 } }),
      'turn finished (10 tokens in, 5 out)',
    ],
    ['a failed turn', line({ type: 'turn.failed', error: { message: 'stream lost' } }), 'error: stream lost'],
    ['a stream error', line({ type: 'error', message: 'Reconnecting' }), 'error: Reconnecting'],
  ];
  for (const [name, input, expected] of cases) it(name, () => assert.equal(format(input), expected));
});

describe('presets without a stream', () => {
  it('have no line formatter', () => {
    assert.equal(presetLineFormatter('hermes'), undefined);
    assert.equal(presetLineFormatter(null), undefined);
  });
});

describe('what claude-code may do on its own', () => {
  const cases: Array<[boolean, string[], RegExp]> = [
    [true, ['--permission-mode', 'acceptEdits', '--allowedTools', 'Bash'], /may edit files and run commands/],
    [false, ['--permission-mode', 'acceptEdits'], /may only edit files, not run commands/],
  ];
  for (const [sandboxed, permissions, note] of cases) {
    it(`${sandboxed ? 'inside' : 'outside'} the sandbox`, () => {
      const args = presetDriver('claude-code')!.args({ resultFile: '/r.json', sandboxed });
      assert.deepEqual(args, ['-p', '--output-format', 'stream-json', '--verbose', ...permissions]);
      assert.match(presetRunNote('claude-code', sandboxed), note);
    });
  }
});
