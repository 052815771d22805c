/**
 * Codex: `codex exec --json … --output-last-message <file> -`, the prompt on standard input.
 * Standard output is one JSON event per line (`thread.started`, `turn.started`, `item.started`,
 * `item.updated`, `item.completed` with an item of type `agent_message`, `reasoning`,
 * `command_execution`, `file_change`, `mcp_tool_call`, `web_search`, `todo_list` or `error`, then
 * `turn.completed` or `turn.failed`, and `error`); the final message goes to the file.
 */
import { extractAnswer } from '../answer-extractor.js';
import { eventOf, lastEvent, oneLine, textOf, type PresetDriver } from './driver.js';

function errorMessage(event: Record<string, unknown>): string {
  if (event.type === 'turn.failed') return textOf((event.error as Record<string, unknown> | undefined)?.message);
  return textOf(event.message);
}

function itemLine(kind: string, item: Record<string, unknown>): string | null {
  switch (item.type) {
    case 'agent_message':
      return kind === 'item.completed' ? oneLine(item.text) : null;
    case 'reasoning':
      return kind === 'item.completed' ? `thinking: ${oneLine(item.text)}` : null;
    case 'command_execution':
      if (kind === 'item.started') return `$ ${oneLine(item.command)}`;
      return kind === 'item.completed' ? `$ ${oneLine(item.command)} → exit ${String(item.exit_code ?? '?')}` : null;
    case 'file_change': {
      if (kind !== 'item.completed' || !Array.isArray(item.changes)) return null;
      const changes = item.changes as Array<Record<string, unknown>>;
      return `edited ${oneLine(changes.map((change) => `${String(change.path)} (${String(change.kind)})`).join(', '))}`;
    }
    case 'mcp_tool_call':
      return kind === 'item.started' ? `→ ${String(item.server)}.${String(item.tool)}` : null;
    case 'web_search':
      return kind === 'item.started' ? `search: ${oneLine(item.query)}` : null;
    case 'error':
      return `error: ${oneLine(item.message)}`;
    default:
      return null;
  }
}

function failureDetail(stdout: string): string {
  const event = lastEvent(stdout, (candidate) => candidate.type === 'turn.failed' || candidate.type === 'error');
  const message = event ? errorMessage(event).trim() : '';
  return message ? `: codex said: ${oneLine(message)}` : '';
}

export const codex: PresetDriver = {
  args: ({ resultFile }) => [
    'exec',
    '--json',
    '--skip-git-repo-check',
    '--sandbox',
    'workspace-write',
    '--output-last-message',
    resultFile,
    '-',
  ],

  agentError: () => null,

  failureDetail,

  read({ stdout, resultText }) {
    const answer = (resultText ?? '').trim();
    if (answer !== '') return extractAnswer(answer);
    return `codex wrote no final message${failureDetail(stdout)}`;
  },

  formatLine(line) {
    const event = eventOf(line);
    if (!event) return line.trim() === '' ? null : oneLine(line);
    const type = String(event.type);
    if (type.startsWith('item.')) return itemLine(type, (event.item ?? {}) as Record<string, unknown>);
    if (type === 'turn.completed') {
      const usage = (event.usage ?? {}) as Record<string, unknown>;
      return `turn finished (${String(usage.input_tokens ?? 0)} tokens in, ${String(usage.output_tokens ?? 0)} out)`;
    }
    if (type === 'turn.failed' || type === 'error') return `error: ${oneLine(errorMessage(event))}`;
    return null;
  },
};
