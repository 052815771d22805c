import type { Page } from 'playwright-core';

/** Polls `check` every 200 ms until it holds, failing after `timeoutMs`. */
export async function until(check: () => Promise<boolean>, timeoutMs = 20_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** Opens a sidebar tab, first closing a drawer or dialog a failed test left open over the sidebar. */
export async function goTo(page: Page, tab: string): Promise<void> {
  for (const layer of ['.drawer-layer', '[role="dialog"]']) {
    if ((await page.locator(layer).count()) > 0) await page.keyboard.press('Escape');
  }
  await page.getByTestId(`nav-${tab}`).click();
}
