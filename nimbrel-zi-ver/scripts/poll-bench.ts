/**
 * Main-thread cost of the shell's poll when nothing changed (the service answers 304), on every tab,
 * with 1,000 tasks and 5,000 events: chromium's own count of main-thread task time (CDP
 * `Performance.getMetrics`, TaskDuration) over a window of polls, divided by the polls answered 304
 * in it. Two baselines are measured in the same run on the same page with its timers stopped: nothing
 * at all, and a bare fetch of the same snapshot every 2 s answered 304, which is what any request costs
 * the browser and the measuring harness. The UI's own cost of a poll is what it adds to the bare fetch.
 */
import type { CDPSession, Page } from 'playwright-core';
import { launchBrowser } from '../e2e/support/browser';
import { RuntimeService } from '../e2e/support/service';
import { seedBenchBoard } from '../e2e/support/seed';

const TASKS = Number(process.env.BENCH_TASKS ?? 1000);
const EVENTS = Number(process.env.BENCH_EVENTS ?? 5000);
const WINDOW_MS = 12_000;
const TABS = (
  process.env.BENCH_TABS ?? 'command,board,employees,products,reports,memory,settings,help'
).split(',');
const TARGET_MS = 2;

async function taskSeconds(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
}

/** Main-thread milliseconds spent over one window, and the polls answered 304 in it. */
async function measureWindow(page: Page, cdp: CDPSession): Promise<{ ms: number; polls: number }> {
  let polls = 0;
  const count = (response: { url: () => string; status: () => number }) => {
    const path = new URL(response.url()).pathname;
    if ((path === '/api/snapshot' || path === '/api/board') && response.status() === 304) polls += 1;
  };
  page.on('response', count);
  const before = await taskSeconds(cdp);
  await page.waitForTimeout(WINDOW_MS);
  const after = await taskSeconds(cdp);
  page.off('response', count);
  return { ms: (after - before) * 1000, polls };
}

const service = await RuntimeService.start();
const browser = await launchBrowser();
try {
  await seedBenchBoard(service, TASKS, EVENTS);
  const page = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(service.uiUrl);
  await page.locator('.app-shell[data-phase="ready"]').waitFor();
  console.log(`polls answered 304 with ${TASKS} tasks and ${EVENTS} events, ${WINDOW_MS / 1000} s windows:`);
  const rows: [string, number, number][] = [];
  for (const tab of TABS) {
    await page.getByTestId(`nav-${tab}`).click();
    // Two polls to settle: the first after a tab change may carry news the tab has not seen.
    await page.waitForTimeout(4500);
    const { ms, polls } = await measureWindow(page, cdp);
    rows.push([tab, ms, polls]);
  }
  // Baselines on the same page, timers stopped: first nothing at all, then a bare fetch of the same
  // snapshot every 2 s answered 304 (the browser's and the harness's own cost of one request).
  await page.evaluate(() => {
    const highest = window.setTimeout(() => undefined, 0);
    for (let id = 0; id <= highest; id += 1) {
      window.clearTimeout(id);
      window.clearInterval(id);
    }
  });
  const idle = await measureWindow(page, cdp);
  await page.evaluate(async (token) => {
    const headers = { 'x-nimbrel-token': token, accept: 'application/json' };
    const first = await fetch('/api/snapshot', { headers });
    await first.arrayBuffer();
    const tag = first.headers.get('etag') ?? '';
    window.setInterval(() => {
      void fetch('/api/snapshot', { headers: { ...headers, 'If-None-Match': tag } });
    }, 2000);
  }, service.token);
  await page.waitForTimeout(2500);
  const bare = await measureWindow(page, cdp);
  const barePerPoll = bare.polls > 0 ? Math.max(0, bare.ms - idle.ms) / bare.polls : NaN;
  console.log(`  nothing running: ${idle.ms.toFixed(1)} ms of main-thread time in the window`);
  console.log(
    `  bare fetch answered 304 (baseline): ${bare.polls} polls, ${barePerPoll.toFixed(2)} ms a poll`,
  );
  for (const [tab, ms, polls] of rows) {
    const perPoll = polls > 0 ? Math.max(0, ms - idle.ms) / polls : NaN;
    const own = Math.max(0, perPoll - barePerPoll);
    const verdict = own <= TARGET_MS ? 'within' : 'OVER';
    console.log(
      `  ${tab.padEnd(10)} ${polls} polls, ${perPoll.toFixed(2)} ms a poll (${(perPoll / barePerPoll).toFixed(2)}x the bare fetch), the UI's own ${own.toFixed(2)} ms (${verdict} ${TARGET_MS} ms)`,
    );
  }
} finally {
  await browser.close();
  await service.dispose();
}
