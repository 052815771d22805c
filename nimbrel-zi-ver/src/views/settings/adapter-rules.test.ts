import { describe, expect, it } from 'vitest';
import {
  customAdapterDefaults,
  customAdapterDefinition,
  customCheckBody,
  isCheckResult,
  presetState,
  splitArgs,
  splitCommaList,
} from './adapter-rules';

describe('splitting typed lists', () => {
  it.each([
    ['  -p   --json  ', ['-p', '--json']],
    ['"two words" x', ['"two', 'words"', 'x']],
    ['a\tb\nc', ['a', 'b', 'c']],
    ['   ', []],
    ['', []],
  ])('splitArgs(%j) is %j', (text, args) => expect(splitArgs(text)).toEqual(args));

  it.each([
    ['write_report, ,code', ['write_report', 'code']],
    [' a b , c ', ['a b', 'c']],
    [',,', []],
  ])('splitCommaList(%j) is %j', (text, list) => expect(splitCommaList(text)).toEqual(list));
});

describe('the custom adapter form', () => {
  const values = (changes: Partial<typeof customAdapterDefaults>) => ({
    ...customAdapterDefaults,
    ...changes,
  });

  it.each([
    [
      { command: ' mytool ', healthcheck_args: '' },
      { command: 'mytool', args: ['--version'] },
    ],
    [
      { command: 'mytool', healthcheck_command: '  ', healthcheck_args: '-v' },
      { command: 'mytool', args: ['-v'] },
    ],
    [
      { command: 'mytool', healthcheck_command: ' probe ', healthcheck_args: ' a  b ' },
      { command: 'probe', args: ['a', 'b'] },
    ],
    [{ command: 'mytool' }, { command: 'mytool', args: ['--version'] }],
  ])('checks %j with %j', (changes, body) => expect(customCheckBody(values(changes))).toEqual(body));

  it('sends the definition with trimmed texts, split lists and the command protocol', () => {
    const definition = customAdapterDefinition(
      values({
        id: ' local-tool ',
        command: ' node ',
        args: ' run.js  --json ',
        healthcheck_command: ' node ',
        healthcheck_args: '-e 0',
        capabilities: 'write_report, ,code',
        input_mode: 'stdin_json',
        timeout_seconds: '90',
      }),
    );
    expect(definition).toEqual({
      id: 'local-tool',
      command: 'node',
      args: ['run.js', '--json'],
      healthcheck: { command: 'node', args: ['-e', '0'] },
      capabilities: ['write_report', 'code'],
      timeout_seconds: 90,
      protocol: {
        kind: 'velmora.adapter.protocol.v1',
        executor: 'command',
        input_mode: 'stdin_json',
        output_mode: 'stdout_json',
        stdout_stream: 'log',
        stderr_stream: 'log',
      },
    });
    expect(Object.keys(definition)).not.toContain('status');
  });

  it.each([
    ['', 0],
    [' 12 ', 12],
  ])('sends a timeout typed as %j as %j, and no health check without its command', (timeout, seconds) => {
    const definition = customAdapterDefinition(values({ command: 'x', timeout_seconds: timeout }));
    expect(definition.timeout_seconds).toBe(seconds);
    expect(definition.healthcheck).toBeNull();
  });
});

describe('preset cards', () => {
  it.each([
    ['registered', '', 'settings.registered', 'ok', false, false],
    ['ready', '', 'settings.ready', 'ok', true, true],
    ['ready', 'codex', 'settings.ready', 'ok', true, false],
    ['missing', '', 'settings.missing', 'warn', true, false],
    ['contract_missing', '', 'settings.contractMissing', 'soft', false, false],
    ['check_failed', '', 'settings.checkFailed', 'warn', true, false],
    ['toString', '', null, 'soft', false, false],
  ])(
    'a %s preset registered as %j shows %s (%s), check %s, add %s',
    (status, registered, badge, tone, canCheck, canAdd) =>
      expect(presetState({ status, registered_adapter_id: registered })).toEqual({
        badge,
        tone,
        canCheck,
        canAdd,
      }),
  );
});

describe('isCheckResult', () => {
  it.each([
    [{ ok: false, command: '' }, true],
    [{ ok: undefined, command: undefined }, true],
    [{ ok: true }, false],
    [null, false],
    ['ok command', false],
  ])('%j counts as a check result: %s', (value, expected) => expect(isCheckResult(value)).toBe(expected));
});
