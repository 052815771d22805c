import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seedIdeas, taskAction } from './support/seed';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let page: Page;
let taskId: string;

beforeAll(async () => {
  session = await WorkspaceSession.open({
    seed: async (service) => {
      const [idea] = await seedIdeas(service, 1, 'Keyboard');
      taskId = idea.id;
      await taskAction(service, taskId, 'spec');
    },
  });
  page = session.page;
  page.setDefaultTimeout(5_000);
});

afterAll(async () => {
  await session?.close();
});

/** Presses Tab until the focused element matches `selector`; fails after `limit` presses. */
async function tabTo(selector: string, limit = 80): Promise<void> {
  for (let press = 0; press < limit; press += 1) {
    if (await page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`Tab never reached ${selector}`);
}

const focused = () =>
  page.evaluate(() => {
    const active = document.activeElement;
    return { text: active?.textContent ?? '', inDialog: active?.closest('[role="dialog"]') !== null };
  });

describe('the keyboard alone', () => {
  it('opens a task from the board, edits and saves it, and closes the drawer back onto the card', async () => {
    await tabTo('[data-testid="nav-board"]');
    await page.keyboard.press('Enter');
    const card = `[data-task="${taskId}"] .card-open`;
    await tabTo(card);
    await page.keyboard.press('Enter');
    await page.locator('.drawer').waitFor();
    expect((await focused()).inDialog).toBe(true);

    await tabTo('.drawer button.wide');
    expect((await focused()).text).toContain('Edit task fields');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Edit task' }).waitFor();
    // Focus starts in the first field, the title.
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Keyboard edit saved');
    await tabTo('.modal-actions button.primary');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Edit task' }).waitFor({ state: 'detached' });
    await expect.poll(() => page.locator('.drawer-head h2').innerText()).toBe('Keyboard edit saved');
    expect((await focused()).text).toContain('Edit task fields');

    await page.keyboard.press('Escape');
    await page.locator('.drawer').waitFor({ state: 'detached' });
    expect(await page.evaluate((wanted) => document.activeElement?.matches(wanted), card)).toBe(true);
    const task = (await session.service.api('GET', '/api/snapshot')) as {
      tasks: { id: string; title: string }[];
    };
    expect(task.tasks.find((item) => item.id === taskId)?.title).toBe('Keyboard edit saved');
  });
});
