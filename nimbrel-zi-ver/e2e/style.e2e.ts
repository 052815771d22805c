import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './support/browser';
import { freePort } from './support/service';
import { StaticUi } from './support/static-server';

// Elements named with the class names the views use, laid out by the real stylesheet. The zero-specificity
// rules stand in for the views' own two-column grids and flex heads, which the shared reflow rules must beat.
const FIXTURE = `
<style>
  :where(.help-page, .settings-grid, .org-chart) { display: grid; grid-template-columns: minmax(0, 1fr) 320px; }
  :where(.section-head, .activity-head, .memory-center-head, .memory-toolbar) { display: flex; }
</style>
<div class="kanban-shell show-left">
  <span class="kanban-fade left" data-probe="fade-left"></span>
  <span class="kanban-fade right" data-probe="fade-right"></span>
  <button class="icon-button board-scroll-button left" data-probe="scroll-left"></button>
  <div class="kanban">
    <section class="lane empty" data-probe="empty-lane"></section>
    <section class="lane" data-probe="lane"><button class="task-card">card</button></section>
  </div>
</div>
<button class="icon-button loading" disabled data-probe="loading-icon"></button>
<button disabled data-probe="disabled"></button>
<div class="desktop-menu"><button class="desktop-menu-trigger" data-probe="desktop-trigger"></button></div>
<div class="modal-panel wide-modal document-viewer" data-probe="document-viewer"></div>
<label class="search"><input type="search" data-probe="search-input" /></label>
<div class="help-page" data-probe="help-page"></div>
<div class="settings-grid" data-probe="settings-grid"></div>
<div class="org-chart" data-probe="org-chart"></div>
<div class="section-head" data-probe="section-head"></div>
<div class="activity-head" data-probe="activity-head"></div>
<div class="memory-center-head" data-probe="memory-center-head"></div>
<div class="memory-toolbar" data-probe="memory-toolbar"></div>
`;

type Probe = [probe: string, property: string, expected: string];

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let staticUi: StaticUi;
let page: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  staticUi = await StaticUi.start(`http://127.0.0.1:${await freePort()}`, 'unused-token');
  page = await browser.context.newPage();
  await page.goto(staticUi.url);
  await page.locator('.app-shell').waitFor();
  await page.evaluate((html) => {
    const host = document.createElement('div');
    host.id = 'style-fixture';
    host.innerHTML = html;
    document.body.append(host);
    for (const name of ['sidebar', 'nav', 'main']) {
      document.querySelector<HTMLElement>(`.${name}`)!.dataset.probe = name;
    }
  }, FIXTURE);
});

afterAll(async () => {
  await page?.close();
  await staticUi?.close();
  await browser?.close();
});

/** A computed style of a probe; `columns` is the number of grid columns. */
function readStyle(probe: string, property: string): Promise<string> {
  return page.evaluate(
    ([name, prop]) => {
      const style = getComputedStyle(document.querySelector(`[data-probe="${name}"]`)!);
      if (prop === 'columns') return String(style.gridTemplateColumns.split(' ').length);
      return style.getPropertyValue(prop);
    },
    [probe, property] as const,
  );
}

describe('shared style rules', () => {
  it.each<[number, Probe[]]>([
    [
      1280,
      [
        ['fade-left', 'opacity', '0.88'],
        ['fade-left', 'width', '36px'],
        ['fade-right', 'opacity', '0'],
        ['loading-icon', 'opacity', '0.82'],
        ['disabled', 'opacity', '0.55'],
        ['help-page', 'columns', '2'],
        ['settings-grid', 'columns', '2'],
        ['scroll-left', 'display', 'flex'],
        ['empty-lane', 'display', 'block'],
        ['main', 'padding', '22px'],
        ['desktop-trigger', 'background-color', 'rgb(245, 245, 241)'],
        ['document-viewer', 'border', '1px solid rgb(221, 222, 215)'],
        ['document-viewer', 'border-radius', '8px'],
        ['document-viewer', 'box-shadow', 'rgba(32, 35, 31, 0.07) 0px 10px 26px 0px'],
        ['search-input', 'padding-left', '34px'],
      ],
    ],
    [
      1101,
      [
        ['sidebar', 'width', '236px'],
        ['sidebar', 'position', 'sticky'],
        ['nav', 'columns', '1'],
        ['help-page', 'columns', '2'],
      ],
    ],
    [
      1100,
      [
        ['sidebar', 'width', '1100px'],
        ['sidebar', 'position', 'static'],
        ['nav', 'columns', '4'],
        ['help-page', 'columns', '1'],
        ['settings-grid', 'columns', '1'],
        ['org-chart', 'columns', '2'],
        ['section-head', 'flex-direction', 'row'],
      ],
    ],
    [
      720,
      [
        ['main', 'padding', '12px'],
        ['nav', 'columns', '2'],
        ['org-chart', 'columns', '1'],
        ['scroll-left', 'display', 'none'],
        ['fade-left', 'display', 'none'],
        ['empty-lane', 'display', 'none'],
        ['lane', 'display', 'block'],
        ['section-head', 'flex-direction', 'column'],
        ['activity-head', 'flex-direction', 'column'],
        ['memory-center-head', 'flex-direction', 'column'],
        ['memory-toolbar', 'flex-direction', 'column'],
      ],
    ],
  ])('at %i px wide', async (width, probes) => {
    await page.setViewportSize({ width, height: 860 });
    const actual: Probe[] = [];
    for (const [probe, property] of probes) actual.push([probe, property, await readStyle(probe, property)]);
    expect(actual).toEqual(probes);
  });
});

describe('top bar glass', () => {
  it('blurs what lies behind the bar only once the page has scrolled under it', async () => {
    await page.setViewportSize({ width: 1280, height: 600 });
    await page.evaluate(() => {
      const host = document.getElementById('style-fixture')!;
      host.insertAdjacentHTML(
        'afterbegin',
        '<header class="topbar" data-probe="topbar"></header><div style="height: 3000px"></div>',
      );
      window.scrollTo(0, 0);
    });
    const glass = () => readStyle('topbar', 'backdrop-filter');
    await expect.poll(glass).toBe('none');
    await page.evaluate(() => window.scrollTo(0, 300));
    await expect.poll(glass).toBe('blur(14px)');
    await page.evaluate(() => window.scrollTo(0, 0));
    await expect.poll(glass).toBe('none');
  });
});
