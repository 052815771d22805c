/**
 * Claude Code in print mode: `claude -p --output-format stream-json --verbose`, the prompt on
 * standard input. Every line of standard output is one JSON event: `system` (init), `assistant`
 * and `user` messages (text, tool calls and their results) and, last, the `result` event with
 * `result` (the final answer), `is_error`, `subtype` and `total_cost_usd`.
 */
import { extractAnswer } from '../answer-extractor.js';
import { toResult, type AdapterResult } from '../protocol.js';
import { eventOf, lastEvent, oneLine, textOf, type PresetDriver } from './driver.js';

const BASE_ARGS = ['-p', '--output-format', 'stream-json', '--verbose'];

/**
 * Inside the sandbox the agent may also run commands (a build, the tests) in its worktree: the
 * sandbox keeps it from the workspace's keys. Without it, edits only: nobody is there to approve.
 */
export function claudePermissionArgs(sandboxed: boolean): string[] {
  return sandboxed
    ? ['--permission-mode', 'acceptEdits', '--allowedTools', 'Bash']
    : ['--permission-mode', 'acceptEdits'];
}

export function claudePermissionNote(sandboxed: boolean): string {
  return sandboxed
    ? 'Runs in the sandbox: Claude Code may edit files and run commands in its worktree.'
    : 'Runs without the sandbox: Claude Code may only edit files, not run commands (no build or tests).';
}

function resultEvent(stdout: string): Record<string, unknown> | undefined {
  return lastEvent(stdout, (event) => event.type === 'result');
}

function costOf(event: Record<string, unknown>): number {
  const cost = Number(event.total_cost_usd ?? 0);
  return Number.isFinite(cost) && cost > 0 ? cost : 0;
}

/** The error an `is_error` result carries: its `result` text, else its `errors`, else its subtype. */
function errorText(event: Record<string, unknown>): string {
  const text = textOf(event.result).trim();
  if (text) return text;
  if (Array.isArray(event.errors) && event.errors.length > 0) return event.errors.map(String).join('; ');
  return String(event.subtype ?? 'error');
}

function toolLine(name: string, input: Record<string, unknown>): string {
  const detail = input.command ?? input.file_path ?? input.path ?? input.pattern ?? input.url ?? input.description;
  return `→ ${name}${detail === undefined ? '' : ` ${oneLine(detail)}`}`;
}

function contentLines(content: unknown): string[] {
  if (!Array.isArray(content)) return [];
  return content.flatMap((block: Record<string, unknown>) => {
    if (block?.type === 'text' && textOf(block.text).trim()) return [oneLine(block.text)];
    if (block?.type === 'tool_use')
      return [toolLine(String(block.name), (block.input ?? {}) as Record<string, unknown>)];
    if (block?.type === 'tool_result' && block.is_error === true) return [`← error: ${oneLine(block.content)}`];
    return [];
  });
}

export const claudeCode: PresetDriver = {
  args: ({ sandboxed }) => [...BASE_ARGS, ...claudePermissionArgs(sandboxed)],

  agentError(stdout) {
    const event = resultEvent(stdout);
    if (!event || event.is_error !== true) return null;
    return toResult({
      status: 'failed',
      failure_reason: `Claude Code reported an error: ${errorText(event)}`,
      cost_usd: costOf(event),
    }) as AdapterResult;
  },

  failureDetail: () => '',

  read({ stdout }) {
    const event = resultEvent(stdout);
    if (!event) return 'claude printed no result event';
    const answer = textOf(event.result);
    if (answer.trim() === '') return 'claude returned an empty answer';
    const result = extractAnswer(answer);
    const cost = costOf(event);
    return cost > 0 ? { ...result, cost_usd: cost } : result;
  },

  formatLine(line) {
    const event = eventOf(line);
    if (!event) return line.trim() === '' ? null : oneLine(line);
    const message = (event.message ?? {}) as Record<string, unknown>;
    switch (event.type) {
      case 'system':
        return event.subtype === 'init' ? `session started${event.model ? ` (${String(event.model)})` : ''}` : null;
      case 'assistant':
      case 'user': {
        const lines = contentLines(message.content);
        return lines.length > 0 ? lines.join('\n') : null;
      }
      case 'result': {
        const cost = costOf(event) > 0 ? ` ($${costOf(event).toFixed(4)})` : '';
        return event.is_error === true ? `error: ${oneLine(errorText(event))}${cost}` : `finished${cost}`;
      }
      default:
        return null;
    }
  },
};
