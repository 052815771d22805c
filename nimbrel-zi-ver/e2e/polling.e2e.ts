import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seedIdeas } from './support/seed';
import { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let page: Page;

beforeAll(async () => {
  session = await WorkspaceSession.open({
    seed: async (service) => {
      await seedIdeas(service, 1, 'Polled');
    },
  });
  ({ page } = session);
}, 120_000);

afterAll(async () => {
  await session?.close();
});

/** Counts the requests to a path while `during` runs. */
async function requestsTo(target: Page, path: string, during: () => Promise<void>): Promise<number> {
  let count = 0;
  const listener = (request: { url: () => string }) => {
    if (new URL(request.url()).pathname === path) count += 1;
  };
  target.on('request', listener);
  try {
    await during();
  } finally {
    target.off('request', listener);
  }
  return count;
}

/** Tells the page it is hidden or shown, as minimising and restoring the window would. */
async function setVisibility(target: Page, state: 'hidden' | 'visible'): Promise<void> {
  await target.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

describe('polling', () => {
  it.each([
    ['board', '/api/board'],
    ['employees', '/api/snapshot'],
  ])(
    'stops on the %s tab while the page is hidden and polls once at once when it shows',
    async (tab, path) => {
      await session.ui.nav(tab).click();
      await wait(500);
      await setVisibility(page, 'hidden');
      expect(await requestsTo(page, path, () => wait(7000))).toBe(0);
      const shown = await requestsTo(page, path, async () => {
        await setVisibility(page, 'visible');
        await wait(700);
      });
      expect(shown).toBe(1);
    },
  );

  it('polls at once on a tab switch', async () => {
    await session.ui.nav('board').click();
    await wait(300);
    const polled = await requestsTo(page, '/api/snapshot', async () => {
      await session.ui.nav('command').click();
      await wait(700);
    });
    expect(polled).toBe(1);
  });
});

describe('the first load', () => {
  it('says what failed, retries on its own and on Retry, and opens once the service answers', async () => {
    const context = page.context();
    const second = await context.newPage();
    let refused = 0;
    await second.route('**/api/snapshot', async (route) => {
      if (refused < 2) {
        refused += 1;
        await route.abort('connectionrefused');
      } else {
        await route.continue();
      }
    });
    const ui = new WorkspacePage(second);
    await ui.open(session.service.uiUrl);
    await second.getByTestId('connect-failure').waitFor();
    expect(await second.getByTestId('connect-failure').innerText()).toContain(
      'The local service cannot be reached.',
    );
    // The first retry comes on its own after a second; it fails too, then Retry succeeds at once.
    await expect.poll(() => refused, { timeout: 5000 }).toBe(2);
    await second.getByTestId('connect-retry').click();
    await ui.waitUntilReady();
    await second.close();
  });
});
