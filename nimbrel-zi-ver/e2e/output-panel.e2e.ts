import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BoardPage } from './support/board-page';
import type { RuntimeService } from './support/service';
import { nodeAdapter, writeProgram } from './support/workspace-fixtures';
import { WorkspaceSession } from './support/workspace-session';
import { until as waitUntil } from './support/waiting';

let session: WorkspaceSession;
let page: Page;
let board: BoardPage;
let service: RuntimeService;

beforeAll(async () => {
  session = await WorkspaceSession.open();
  ({ page, service } = session);
  board = new BoardPage(page);
}, 120_000);

afterAll(async () => {
  await session?.close();
});

async function status(id: string): Promise<string> {
  const snapshot = (await service.api('GET', '/api/snapshot')) as { tasks: { id: string; status: string }[] };
  return snapshot.tasks.find((task) => task.id === id)!.status;
}

// A 16 MiB log takes its time to fill.
const until = (check: () => Promise<boolean>, timeoutMs = 60_000) => waitUntil(check, timeoutMs);

/** A worker whose adapter fills the log to its 16 MiB, then keeps printing a line every 50 ms. */
async function chattyTask(): Promise<string> {
  const script = [
    '[ "$1" = "--version" ] && { echo 1.0; exit 0; }',
    'yes "chatty output line 0123456789 abcdefghijklmnopqrstuvwxyz" | head -c 16000000 >&2',
    'i=0; while [ $i -lt 120 ]; do echo "late line $i" >&2; i=$((i+1)); sleep 0.05; done',
    'echo \'{"summary":"chatted","output":"ok"}\'',
  ].join('\n');
  const program = await writeProgram(session.scratch, 'chatty', script);
  const settings = (await service.api('GET', '/api/settings')) as { adapter_version: number };
  const version = (value: number) => ({ 'x-nimbrel-expected-version': String(value) });
  await service.api(
    'POST',
    '/api/settings/adapters',
    { ...nodeAdapter('chatty', []), command: program, healthcheck: null },
    version(settings.adapter_version),
  );
  const next = (await service.api('GET', '/api/settings')) as { adapter_version: number };
  await service.api(
    'PATCH',
    '/api/settings/adapters/chatty',
    { status: 'active' },
    version(next.adapter_version),
  );
  const worker = (await service.api('POST', '/api/employees', { name: 'Chatty', adapter_id: 'chatty' })) as {
    id: string;
  };
  const task = (await service.api('POST', '/api/tasks', {
    title: 'Chatty work',
    description: 'Chatty work',
    status: 'spec',
    max_attempts: 1,
  })) as { id: string };
  await service.api('POST', `/api/tasks/${task.id}/action`, {
    action: 'assign',
    payload: { employee_id: worker.id },
  });
  return task.id;
}

describe('the output panel on a chatty run with a 16 MiB log', () => {
  it('opens at the tail, holds still while scrolled up, and stays open with its text after the run', async () => {
    const id = await chattyTask();
    await until(async () => (await status(id)) === 'running');
    // Let the log fill before the drawer opens, as when a person looks in late.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const outputRequests: string[] = [];
    page.on('request', (request) => {
      if (request.url().includes('/output?')) outputRequests.push(request.url());
    });
    await board.open('Chatty work');
    const output = board.drawer.getByTestId('task-output-text');
    await expect.poll(() => output.innerText(), { timeout: 10_000 }).toContain('chatty output line');
    await board.drawer.getByTestId('output-earlier').waitFor();
    // The tail, not the whole log from its start: a few pages, not 256.
    expect(outputRequests.length).toBeLessThan(12);
    const shownChars = await output.evaluate((element) => element.textContent!.length);
    expect(shownChars).toBeLessThanOrEqual(300 * 1024);
    const firstLine = await output.evaluate((element) => element.textContent!.split('\n')[0]);
    expect(firstLine).toMatch(/^(\S+ )?chatty output line 0123456789 abcdefghijklmnopqrstuvwxyz$/);

    await output.evaluate((element) => {
      element.scrollTop = 0;
    });
    const head = await output.evaluate((element) => element.textContent!.slice(0, 200));
    await board.drawer.getByTestId('output-new-lines').waitFor({ timeout: 10_000 });
    expect(await output.evaluate((element) => element.textContent!.slice(0, 200))).toBe(head);
    expect(await output.evaluate((element) => element.scrollTop)).toBe(0);

    await board.drawer.getByTestId('output-new-lines').click();
    await until(async () => (await status(id)) !== 'running');
    await expect.poll(() => output.innerText(), { timeout: 10_000 }).toContain('late line 119');
    const panel = board.drawer.getByTestId('task-output');
    expect(await panel.evaluate((element) => (element as HTMLDetailsElement).open)).toBe(true);
    await page.screenshot({ path: '/tmp/wt25/output-panel.png' });
  });
});
