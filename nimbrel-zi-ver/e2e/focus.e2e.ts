import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BoardPage } from './support/board-page';
import { pauseRuntime, seedIdeas, taskAction } from './support/seed';
import type { RuntimeService } from './support/service';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let page: Page;
let board: BoardPage;
let service: RuntimeService;
let ids: string[];

beforeAll(async () => {
  session = await WorkspaceSession.open({
    seed: async (started) => {
      await pauseRuntime(started);
      ids = (await seedIdeas(started, 2, 'Focus')).map((idea) => String(idea.id));
    },
  });
  ({ page, service } = session);
  board = new BoardPage(page);
}, 120_000);

afterAll(async () => {
  await session?.close();
});

/** Where focus is: inside the drawer, on the page's body, or elsewhere. */
const focused = () =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    if (active.closest('.drawer')) return 'drawer';
    return active.closest('[data-task]')?.getAttribute('data-task') ?? active.tagName;
  });

describe('focus', () => {
  it('stays in the drawer when the action pressed removes its own button', async () => {
    await board.open('Focus 1');
    await board.drawerButton('Generate spec').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => board.drawerButton('Generate spec').count(), { timeout: 10_000 }).toBe(0);
    await expect.poll(focused).toBe('drawer');
    await page.keyboard.press('Escape');
    await board.drawer.waitFor({ state: 'detached' });
  });

  it('returns Escape to the card that moved lanes while its drawer was open', async () => {
    await board.open('Focus 2');
    await taskAction(service, ids[1]!, 'spec');
    await expect
      .poll(() => board.lane('spec').locator(`[data-task="${ids[1]}"]`).count(), { timeout: 10_000 })
      .toBe(1);
    await page.keyboard.press('Escape');
    await board.drawer.waitFor({ state: 'detached' });
    await expect.poll(focused).toBe(ids[1]);
  });
});
