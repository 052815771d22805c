/**
 * Times the work board in chromium against the real service holding 1,000 tasks and 5,000 events:
 * the re-render after a poll that changed one task, one keystroke in the search box and opening a task
 * drawer, each from the event (for a poll, its response body in hand) to the next paint. An empty frame (a keystroke in an input nothing
 * listens to) is the baseline measured in the same run.
 */
import type { Page } from 'playwright-core';
import { launchBrowser } from '../e2e/support/browser';
import { RuntimeService } from '../e2e/support/service';
import { seedBenchBoard } from '../e2e/support/seed';

const TASKS = 1000;
const EVENTS = 5000;
const RUNS = 21;
/** An empty frame's time hangs on where in the frame the event falls, so the baseline takes more samples. */
const BASELINE_RUNS = 81;
const FRAME_BUDGET_MS = 16;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Page-side helpers. `__arm(kind, target, done)` starts listening before the test acts, so that no event
 * can arrive first; `__measured` then resolves with the time from the event (or the last board poll's
 * response) to the paint after `done()` first holds.
 */
const PAGE_HELPERS = `
  // A poll's work starts once its body has arrived; how long the service takes to send it is its own figure.
  window.__boardAt = 0;
  const originalText = Response.prototype.text;
  Response.prototype.text = async function () {
    const body = await originalText.call(this);
    if (this.url.includes('/api/board')) window.__boardAt = performance.now();
    return body;
  };
  const paintAfter = (done) => new Promise((resolve) => {
    const check = () => {
      if (!done()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    check();
  });
  window.__arm = (kind, target, doneText) => {
    const done = () => doneText === null || (document.querySelector(target)?.textContent ?? '').includes(doneText);
    window.__measured = new Promise((resolve) => {
      if (kind === 'poll') {
        paintAfter(done).then((end) => resolve(end - window.__boardAt));
        return;
      }
      const element = kind === 'click' ? document : document.querySelector(target);
      element.addEventListener(kind, (event) => {
        paintAfter(kind === 'click' ? () => document.querySelector(target) !== null : () => true).then((end) =>
          resolve(end - event.timeStamp),
        );
      }, { once: true, capture: true });
    });
  };
`;

type Kind = 'poll' | 'input' | 'click';

async function measure(
  page: Page,
  kind: Kind,
  target: string,
  act: () => Promise<unknown>,
  doneText: string | null = null,
) {
  await page.evaluate(
    ([k, selector, text]) =>
      (window as unknown as { __arm: (...args: unknown[]) => void }).__arm(k, selector, text),
    [kind, target, doneText] as const,
  );
  await act();
  return page.evaluate(() => (window as unknown as { __measured: Promise<number> }).__measured);
}

async function pollRender(page: Page, service: RuntimeService, ids: string[]): Promise<number[]> {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const title = `Bench retitled ${run}`;
    const patch = () => service.api('PATCH', `/api/tasks/${ids[run * 3 + 1]}`, { title });
    times.push(await measure(page, 'poll', '.kanban', patch, title));
  }
  return times;
}

/** From the input event of one typed character to the next paint, with the board following it. */
async function keystrokes(page: Page, selector: string, keys: string[]): Promise<number[]> {
  await page.locator(selector).focus();
  const times: number[] = [];
  for (const key of keys) times.push(await measure(page, 'input', selector, () => page.keyboard.press(key)));
  return times;
}

async function drawerOpens(page: Page): Promise<number[]> {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const card = page.locator('.lane[data-status="spec"] .task-card strong').nth(run % 8);
    times.push(await measure(page, 'click', '.drawer .info-grid', () => card.click()));
    await page.keyboard.press('Escape');
    await page.locator('.drawer').waitFor({ state: 'detached' });
  }
  return times;
}

const service = await RuntimeService.start();
const browser = await launchBrowser();
try {
  const ids = await seedBenchBoard(service, TASKS, EVENTS);
  const page = await browser.context.newPage();
  await page.addInitScript(PAGE_HELPERS);
  await page.goto(service.uiUrl);
  await page.locator('.app-shell[data-phase="ready"]').waitFor();
  await page.locator('.lane[data-status="spec"] .task-card').first().waitFor();
  await page.evaluate(() => {
    const idle = document.createElement('input');
    idle.id = 'bench-idle';
    document.body.append(idle);
  });

  const alternate = (runs: number) =>
    Array.from({ length: runs }, (_, index) => (index % 2 === 0 ? '7' : 'Backspace'));
  const figures: [string, number[]][] = [
    ['empty frame (baseline)', await keystrokes(page, '#bench-idle', alternate(BASELINE_RUNS))],
    ['board re-render after a poll', await pollRender(page, service, ids)],
    [
      'one keystroke in the search box',
      await keystrokes(page, '[data-testid="board-search"]', alternate(RUNS)),
    ],
    ['opening a task drawer', await drawerOpens(page)],
  ];
  const baseline = median(figures[0][1]);
  console.log(
    `work board with ${TASKS} tasks and ${EVENTS} events, median of ${RUNS} runs (${BASELINE_RUNS} for the baseline), event to next paint:`,
  );
  for (const [name, times] of figures) {
    const value = median(times);
    const verdict = value <= FRAME_BUDGET_MS ? 'within' : 'OVER';
    console.log(
      `  ${name.padEnd(34)} ${value.toFixed(1).padStart(6)} ms  (${(value / baseline).toFixed(2)}x baseline; ${verdict} ${FRAME_BUDGET_MS} ms)`,
    );
  }
} finally {
  await browser.close();
  await service.dispose();
}
