/**
 * Keeps the work board open in chromium against the real service, polling as usual, and prints the
 * page's JS heap after a forced collection, its DOM node and listener counts, at the start and every
 * minute: a heap or node count that keeps rising after collection is memory the page holds on to.
 * Usage: heap-soak [minutes] (default 5).
 */
import { launchBrowser } from '../e2e/support/browser';
import { RuntimeService } from '../e2e/support/service';
import { seedDeveloper, seedIdeas, taskAction } from '../e2e/support/seed';

const minutes = Number(process.argv[2] ?? 5);
if (!Number.isFinite(minutes) || minutes <= 0) throw new Error('heap-soak takes a number of minutes');

const service = await RuntimeService.start();
const browser = await launchBrowser();
try {
  const developer = await seedDeveloper(service);
  const ideas = await seedIdeas(service, 30, 'Soak idea');
  for (const idea of ideas.slice(0, 10)) await taskAction(service, idea.id, 'spec');
  for (const idea of ideas.slice(0, 5))
    await taskAction(service, idea.id, 'assign', { employee_id: developer });

  const page = await browser.context.newPage();
  let polls = 0;
  page.on('request', (request) => {
    if (request.url().includes('/api/board')) polls += 1;
  });
  await page.goto(service.uiUrl);
  await page.waitForSelector('[data-phase="ready"]');
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('HeapProfiler.enable');

  const reading = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');
    const dom = await cdp.send('Memory.getDOMCounters');
    return { used: heap.usedSize, nodes: dom.nodes, listeners: dom.jsEventListeners };
  };
  const show = (label: string, r: Awaited<ReturnType<typeof reading>>, first = r) =>
    console.log(
      `heap-soak ${label.padStart(6)}: JS heap ${(r.used / 1024).toFixed(0).padStart(6)} KiB (${(
        ((r.used - first.used) * 100) /
        first.used
      ).toFixed(1)} %), DOM nodes ${r.nodes}, listeners ${r.listeners}, board polls ${polls}`,
    );

  await page.waitForTimeout(10_000); // past start-up
  const first = await reading();
  show('start', first);
  for (let minute = 1; minute <= minutes; minute += 1) {
    await page.waitForTimeout(60_000);
    show(`${minute} min`, await reading(), first);
  }
} finally {
  await browser.close();
  await service.dispose();
}
