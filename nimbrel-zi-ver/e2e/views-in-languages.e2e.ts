import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RuntimeService } from './support/service';
import { addActiveAdapter, writeHqFile } from './support/workspace-fixtures';
import type { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

// Screenshots for a person to look at; kept out of the repository.
const SCREENSHOTS = join(tmpdir(), 'nimbrel-views');
const TABS = ['employees', 'products', 'reports', 'memory', 'settings', 'help'] as const;

let session: WorkspaceSession;
let page: Page;
let ui: WorkspacePage;

/** An adapter, a product, a report and a memory entry, so that no view of this set is empty. */
async function seedEveryView(service: RuntimeService): Promise<void> {
  await addActiveAdapter(service, 'local-node');
  await service.api('POST', '/api/products', { name: 'Launch kit', asset_uri: '/srv/launch-kit' });
  await writeHqFile(service, 'reports/task-7.md', '# Task Report\n\n## Summary\n\nShipped the launch kit.\n');
  await writeHqFile(
    service,
    'memory/ceo-brief.md',
    '# CEO brief\n\n## Why It Matters\n\nBudget review due.\n',
  );
}

beforeAll(async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  session = await WorkspaceSession.open({ seed: seedEveryView });
  ({ ui, page } = session);
});

afterAll(async () => {
  await session?.close();
});

describe('the help centre', () => {
  it('reads entirely in Japanese, step numbers and state chips included', async () => {
    const help = page.locator('.help-page');
    const texts = () => help.locator('h2, .muted, strong, p, small, .badge').allInnerTexts();
    await ui.localeSelect.selectOption('en');
    await ui.nav('help').click();
    const english = await texts();
    await ui.localeSelect.selectOption('ja');
    await expect.poll(() => help.locator('h2').first().innerText()).not.toBe(english[0]);
    const japanese = await texts();

    expect(japanese).toHaveLength(english.length);
    const unchanged = japanese.filter((text, index) => text === english[index]);
    expect(unchanged).toEqual(['CEO']);
    expect(await help.locator('.step-number').allInnerTexts()).toEqual(['01', '02', '03', '04', '05', '06']);
    expect(japanese.filter((text) => /[\u3040-\u30ff\u4e00-\u9fff]/.test(text)).length).toBe(
      japanese.length - unchanged.length,
    );
    expect(await help.locator('.exception-flow .badge').count()).toBe(4);
  });
});

describe('every view of this set', () => {
  it('stacks the memory filters at 720 px without stretching the search box or the count', async () => {
    await page.setViewportSize({ width: 720, height: 900 });
    try {
      await ui.nav('memory').click();
      const search = await page.locator('.memory-toolbar .search').boundingBox();
      const input = await page.locator('.memory-toolbar .search input').boundingBox();
      expect(search?.height).toBe(input?.height);
      const count = await page.getByTestId('memory-count').boundingBox();
      const head = await page.locator('.memory-center-head').boundingBox();
      expect(count?.width).toBeLessThan((head?.width ?? 0) / 4);
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
  });

  it.each(['en', 'ja', 'zh-CN'] as const)(
    'renders in %s at 1280 and 720 px wide without sideways scrolling',
    async (locale) => {
      await ui.localeSelect.selectOption(locale);
      for (const width of [1280, 720]) {
        await page.setViewportSize({ width, height: 900 });
        for (const tab of TABS) {
          await ui.nav(tab).click();
          await page.locator('.main > :last-child').waitFor();
          if (tab === 'settings') await page.locator('.settings-page').waitFor();
          const overflow = await page.evaluate(
            () => document.documentElement.scrollWidth - window.innerWidth,
          );
          expect(overflow, `${tab} at ${width}`).toBeLessThanOrEqual(0);
          await page.screenshot({ path: join(SCREENSHOTS, `${tab}-${locale}-${width}.png`), fullPage: true });
        }
        await ui.nav('settings').click();
        await page.getByRole('tab').nth(1).click();
        await page.getByTestId('custom-adapter').waitFor();
        await page.screenshot({ path: join(SCREENSHOTS, `adapters-${locale}-${width}.png`), fullPage: true });
        await ui.nav('memory').click();
        await page.getByRole('tab').nth(1).click();
        await page.locator('.brain-layout').waitFor();
        await page.screenshot({ path: join(SCREENSHOTS, `brain-${locale}-${width}.png`), fullPage: true });
      }
      await page.setViewportSize({ width: 1280, height: 860 });
    },
  );
});
