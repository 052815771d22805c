import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchBrowser } from './support/browser';
import { RuntimeService, UI_ROOT, freePort } from './support/service';
import { StaticUi } from './support/static-server';
import { WorkspacePage } from './support/workspace-page';

const SCREENSHOTS = join(UI_ROOT, 'test-results');

let browser: Awaited<ReturnType<typeof launchBrowser>>;

beforeAll(async () => {
  browser = await launchBrowser();
  await mkdir(SCREENSHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
});

async function newPage(): Promise<{ page: Page; ui: WorkspacePage }> {
  const page = await browser.context.newPage();
  return { page, ui: new WorkspacePage(page) };
}

/** Times of the board polls the page sends from now on. */
function recordBoardPolls(page: Page): number[] {
  const times: number[] = [];
  page.on('request', (request: Request) => {
    if (new URL(request.url()).pathname === '/api/board') times.push(Date.now());
  });
  return times;
}

function gaps(times: number[]): number[] {
  return times.slice(1).map((time, index) => time - times[index]);
}

describe('with the service down', () => {
  it('shows the connecting screen with the network failure and no top bar', async () => {
    const deadPort = await freePort();
    const staticUi = await StaticUi.start(`http://127.0.0.1:${deadPort}`, 'unused-token');
    const { page, ui } = await newPage();
    try {
      await ui.open(staticUi.url);
      await expect.poll(() => ui.emptyState.innerText()).toContain('Connecting to Runtime Control API');
      // What failed shows beside a Retry button, under the connecting screen.
      await expect
        .poll(() => page.getByTestId('connect-failure').innerText())
        .toContain(
          `Runtime Control API request failed: Failed to fetch. url=http://127.0.0.1:${deadPort}/api/snapshot; ` +
            `apiBase=http://127.0.0.1:${deadPort}; token injected`,
        );
      expect(await page.getByTestId('connect-retry').count()).toBe(1);
      expect(await ui.refreshButton.count()).toBe(0);
      expect(await ui.navLabels()).toHaveLength(8);
      await ui.nav('help').click();
      expect(await ui.nav('help').getAttribute('class')).toBe('active');
      await page.screenshot({ path: join(SCREENSHOTS, 'connecting-1280.png') });
    } finally {
      await page.close();
      await staticUi.close();
    }
  });
});

describe('against the real service', () => {
  let service: RuntimeService;
  let page: Page;
  let ui: WorkspacePage;

  beforeEach(async () => {
    service = await RuntimeService.start();
    ({ page, ui } = await newPage());
  });

  afterEach(async () => {
    await page?.close();
    await service?.dispose();
  });

  it('shows the full layout on the service origin, with the page as the host builds it', async () => {
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    expect(await ui.title.innerText()).toBe('Work Board');
    expect(await ui.eyebrow.innerText()).toMatch(/local ai firm workspace/i);
    expect(await ui.navLabels()).toEqual([
      'Command',
      'Work Board',
      'Employees',
      'Products',
      'Reports',
      'Memory',
      'Settings',
      'Help Center',
    ]);
    expect(await page.locator('.brand-mark').innerText()).toBe('Ni');
    expect(await ui.desktopMenu.count()).toBe(0);
    expect(await page.evaluate(() => [document.documentElement.lang, document.title])).toEqual([
      'zh-CN',
      'Nimbrel',
    ]);
    expect(new URL(page.url()).hash).toBe('');
    const sidebarWidth = await ui.sidebar.evaluate((element) => element.getBoundingClientRect().width);
    expect(sidebarWidth).toBe(236);
    await ui.nav('settings').click();
    expect(await ui.title.innerText()).toBe('Settings');
  });

  it('switches every text to another language at once and back', async () => {
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    await ui.localeSelect.selectOption('ja');
    expect(await ui.title.innerText()).toBe('ワークボード');
    expect(await ui.nav('help').innerText()).toBe('ヘルプ');
    expect(await ui.refreshButton.getAttribute('aria-label')).not.toBe('Refresh');
    await ui.localeSelect.selectOption('zh-CN');
    expect(await ui.title.innerText()).toBe('工作看板');
    expect(await ui.runtimePill.innerText()).not.toBe('Runtime alive');
    await ui.localeSelect.selectOption('en');
    expect(await ui.title.innerText()).toBe('Work Board');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
  });

  it('shows the runtime pill, which says paused by the person when the runtime is paused and the page refreshed', async () => {
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    expect(await ui.runtimePill.innerText()).toBe('Runtime alive');
    expect(await ui.runtimePill.getAttribute('class')).toBe('runtime-pill ok');
    await service.api('POST', '/api/runtime/action', { action: 'pause', payload: {} });
    const snapshots: string[] = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/snapshot')) snapshots.push(request.headers()['x-nimbrel-token'] ?? '');
    });
    await ui.refreshButton.click();
    await expect.poll(() => ui.runtimePill.getAttribute('data-state')).toBe('paused');
    expect(await ui.runtimePill.innerText()).toMatch(/^Runtime paused\s*paused by you$/);
    expect(await ui.runtimePill.getAttribute('class')).toBe('runtime-pill warn');
    expect(snapshots).toEqual([service.token]);
  });

  it('polls the board every 2 s while the runtime is alive and every 6 s once it is paused', async () => {
    const polls = recordBoardPolls(page);
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    await expect.poll(() => polls.length, { timeout: 10_000 }).toBeGreaterThanOrEqual(3);
    for (const gap of gaps(polls)) expect(gap).toBeGreaterThan(1500);
    for (const gap of gaps(polls)) expect(gap).toBeLessThan(3200);

    await service.api('POST', '/api/runtime/action', { action: 'pause', payload: {} });
    await expect.poll(() => ui.runtimePill.getAttribute('data-state'), { timeout: 5_000 }).toBe('paused');
    const slow = polls.length;
    await expect
      .poll(() => polls.length, { timeout: 16_000, interval: 500 })
      .toBeGreaterThanOrEqual(slow + 2);
    const slowGaps = gaps(polls.slice(slow - 1));
    for (const gap of slowGaps.slice(1)) expect(gap).toBeGreaterThan(5000);
    for (const gap of slowGaps.slice(1)) expect(gap).toBeLessThan(7500);

    await ui.nav('command').click();
    const onCommand = polls.length;
    await page.waitForTimeout(6_500);
    expect(polls.length).toBe(onCommand);
  }, 60_000);

  it('shows the one error notice over the current view when the service goes away', async () => {
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    await ui.nav('help').click();
    await service.stop();
    await ui.refreshButton.click();
    await expect.poll(() => ui.errorNotice.innerText()).toContain('Runtime Control API request failed: ');
    expect(await ui.errorNotice.innerText()).toContain(`; apiBase=${service.origin}; token injected`);
    // One notice, with its own Dismiss beside its icon.
    expect(await ui.errorNotice.count()).toBe(1);
    expect(await ui.errorNotice.getByRole('button', { name: 'Dismiss' }).count()).toBe(1);
    expect(await ui.title.innerText()).toBe('Help Center');
    await page.screenshot({ path: join(SCREENSHOTS, 'error-notice-1280.png') });
  });

  it('refreshes inside the desktop host with a renewed configuration and offers the desktop menu', async () => {
    const invoked: string[] = [];
    await page.exposeFunction('__recordHostCall', (command: string) => invoked.push(command));
    await page.addInitScript(
      ({ base, token }) => {
        const record = (window as unknown as { __recordHostCall: (c: string) => void }).__recordHostCall;
        (window as unknown as { __NIMBREL_HOST__: unknown }).__NIMBREL_HOST__ = {
          core: {
            invoke: async (command: string) => {
              record(command);
              if (command === 'desktop_runtime_config') return { apiBase: base, token, hq: '/hq' };
              return null;
            },
          },
        };
      },
      { base: service.origin, token: service.token },
    );
    await ui.open(`${service.origin}/`);
    await ui.waitUntilReady();
    // The runtime badge with Pause and Resume sits beside the desktop menu.
    expect(await ui.runtimePill.count()).toBe(1);
    expect(invoked).toEqual(['desktop_runtime_config']);
    await ui.desktopMenu.click();
    expect(await page.getByRole('menuitem').allInnerTexts()).toEqual([
      'Open HQ folder',
      'Open runtime log',
      'Restart local service',
    ]);
    await page.screenshot({ path: join(SCREENSHOTS, 'desktop-menu-1280.png') });
    await page.getByRole('menuitem', { name: 'Restart local service' }).click();
    await expect
      .poll(() => invoked)
      .toEqual(['desktop_runtime_config', 'restart_nimbrel', 'desktop_runtime_config']);
    await expect.poll(() => ui.desktopMenu.isEnabled()).toBe(true);
    await ui.refreshButton.click();
    await expect.poll(() => invoked.length).toBe(4);
    expect(await ui.errorNotice.count()).toBe(0);
  });

  it.each([1280, 1100, 720])('lays the window out at %i px wide', async (width) => {
    await page.setViewportSize({ width, height: 860 });
    await ui.open(service.uiUrl);
    await ui.waitUntilReady();
    const layout = await page.evaluate(() => {
      const sidebar = document.querySelector('.sidebar')!.getBoundingClientRect();
      const main = document.querySelector('.main')!.getBoundingClientRect();
      const nav = getComputedStyle(document.querySelector('.nav')!).gridTemplateColumns.split(' ').length;
      return { sidebarWidth: sidebar.width, mainTop: main.top, sidebarBottom: sidebar.bottom, nav };
    });
    if (width > 1100) {
      expect(layout.sidebarWidth).toBe(236);
      expect(layout.mainTop).toBe(0);
    } else {
      expect(layout.sidebarWidth).toBe(width);
      expect(layout.mainTop).toBeGreaterThanOrEqual(layout.sidebarBottom);
      expect(layout.nav).toBe(width > 720 ? 4 : 2);
    }
    await page.screenshot({ path: join(SCREENSHOTS, `workspace-${width}.png`), fullPage: true });
  });
});
