import type { AdapterProtocol } from '../store/index.js';

export interface PresetDefinition {
  id: string;
  name: string;
  command: string;
  args: string[];
  healthcheck: { command: string; args: string[] };
  capabilities: string[];
  protocol: AdapterProtocol;
  timeout_seconds: number;
}

function protocol(inputMode: string, outputMode: string): AdapterProtocol {
  return {
    kind: 'velmora.adapter.protocol.v1',
    executor: 'command',
    input_mode: inputMode,
    output_mode: outputMode,
    stdout_stream: 'log',
    stderr_stream: 'log',
  };
}

/** The AI executors the service knows how to drive. */
export const ADAPTER_PRESETS: PresetDefinition[] = [
  {
    id: 'claude-code',
    name: 'Claude Code',
    command: 'claude',
    // Print mode: the prompt on standard input, one JSON event per line out, the `result` event last.
    // The engine builds the arguments of each run (the permissions depend on the sandbox).
    args: ['-p', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits'],
    healthcheck: { command: 'claude', args: ['--version'] },
    capabilities: ['write_report', 'code', 'research'],
    protocol: protocol('prompt_stdin', 'stdout_json'),
    timeout_seconds: 3600,
  },
  {
    id: 'codex',
    name: 'Codex',
    command: 'codex',
    // Non-interactive: "-" reads the prompt from standard input, events come as JSON lines and the
    // final message goes to the attempt's result file (--output-last-message, added for each run).
    args: ['exec', '--json', '--skip-git-repo-check', '--sandbox', 'workspace-write', '-'],
    healthcheck: { command: 'codex', args: ['--version'] },
    capabilities: ['write_report', 'code'],
    protocol: protocol('prompt_stdin', 'stdout_json'),
    timeout_seconds: 3600,
  },
  {
    id: 'hermes',
    name: 'Hermes Agent',
    command: 'hermes',
    args: ['run', '--request-file'],
    healthcheck: { command: 'hermes', args: ['--version'] },
    capabilities: ['write_report', 'research'],
    protocol: protocol('request_file', 'result_file'),
    timeout_seconds: 3600,
  },
];

export function presetById(id: string): PresetDefinition | undefined {
  return ADAPTER_PRESETS.find((preset) => preset.id === id);
}
