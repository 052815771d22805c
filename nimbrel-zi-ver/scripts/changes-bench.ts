/**
 * Times opening the Changes section of a task whose branch changed 200 files, in chromium against the
 * real service and a real repository: from the changes' answer in hand to the paint that shows the
 * whole file list. An empty frame (a keystroke in an input nothing listens to) is the baseline
 * measured in the same run.
 */
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser } from '../e2e/support/browser';
import { RuntimeService } from '../e2e/support/service';
import { nodeAdapter, writeProgram } from '../e2e/support/workspace-fixtures';

const FILES = 200;
const RUNS = 21;
const BASELINE_RUNS = 81;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** `__armChanges()` notes when the changes' body arrives and resolves `__measured` at the paint after the list shows. */
const PAGE_HELPERS = `
  window.__changesAt = 0;
  const originalText = Response.prototype.text;
  Response.prototype.text = async function () {
    const body = await originalText.call(this);
    if (/\\/changes$/.test(new URL(this.url).pathname)) window.__changesAt = performance.now();
    return body;
  };
  const paintAfter = (done) => new Promise((resolve) => {
    const check = () => {
      if (!done()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true });
    check();
  });
  window.__armChanges = (count) => {
    window.__measured = paintAfter(() => document.querySelectorAll('.changed-files > li').length === count)
      .then((end) => end - window.__changesAt);
  };
  window.__armKey = (selector) => {
    window.__measured = new Promise((resolve) => document.querySelector(selector).addEventListener('input',
      (event) => paintAfter(() => true).then((end) => resolve(end - event.timeStamp)), { once: true }));
  };
`;

type BenchWindow = {
  __armChanges(count: number): void;
  __armKey(selector: string): void;
  __measured: Promise<number>;
};

async function changesOpens(page: Page): Promise<number[]> {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate((count) => (window as unknown as BenchWindow).__armChanges(count), FILES);
    await page.locator('.task-card .card-open').first().click();
    times.push(await page.evaluate(() => (window as unknown as BenchWindow).__measured));
    await page.keyboard.press('Escape');
    await page.locator('.drawer').waitFor({ state: 'detached' });
  }
  return times;
}

async function emptyFrames(page: Page): Promise<number[]> {
  await page.locator('#bench-idle').focus();
  const times: number[] = [];
  for (let run = 0; run < BASELINE_RUNS; run += 1) {
    await page.evaluate(() => (window as unknown as BenchWindow).__armKey('#bench-idle'));
    await page.keyboard.press(run % 2 === 0 ? '7' : 'Backspace');
    times.push(await page.evaluate(() => (window as unknown as BenchWindow).__measured));
  }
  return times;
}

/** A repository of FILES files and a task whose run changed every one of them. */
async function reportedTask(service: RuntimeService, scratch: string): Promise<void> {
  const repo = join(scratch, 'repo');
  mkdirSync(repo);
  const git = (...args: string[]) =>
    execFileSync('git', ['-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], {
      cwd: repo,
    });
  git('init', '--quiet', '--initial-branch=main');
  for (let i = 0; i < FILES; i += 1) writeFileSync(join(repo, `file-${i}.txt`), `line ${i}\n`.repeat(20));
  git('add', '--all');
  git('commit', '--quiet', '-m', 'files');
  const program = await writeProgram(
    scratch,
    'editor',
    `cd "$NIMBREL_WORKDIR" || exit 1\nfor f in file-*.txt; do echo changed >> "$f"; done\necho '{"summary":"edited"}'`,
  );
  await service.api('POST', '/api/settings/adapters', {
    ...nodeAdapter('editor', ['--version']),
    command: program,
  });
  await service.api('PATCH', '/api/settings/adapters/editor', { status: 'active' });
  const employee = (await service.api('POST', '/api/employees', {
    name: 'Bench Dev',
    adapter_id: 'editor',
    role_template: 'developer',
  })) as { id: string };
  const product = (await service.api('POST', '/api/products', { name: 'Bench', asset_uri: repo })) as {
    id: string;
  };
  const task = (await service.api('POST', '/api/tasks', {
    title: 'Edit every file',
    description: 'Edit every file.',
    status: 'spec',
    product_id: product.id,
  })) as { id: string };
  await service.api('POST', `/api/tasks/${task.id}/action`, {
    action: 'assign',
    payload: { employee_id: employee.id },
  });
  for (let waited = 0; ; waited += 200) {
    const snapshot = (await service.api('GET', '/api/snapshot')) as {
      tasks: { id: string; status: string }[];
    };
    if (snapshot.tasks.find((candidate) => candidate.id === task.id)?.status === 'reported') return;
    if (waited > 60_000) throw new Error('the bench task did not report');
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const scratch = realpathSync(mkdtempSync(join(tmpdir(), 'nimbrel-changes-bench-')));
const service = await RuntimeService.start();
const browser = await launchBrowser();
try {
  await reportedTask(service, scratch);
  const page = await browser.context.newPage();
  await page.addInitScript(PAGE_HELPERS);
  await page.goto(service.uiUrl);
  await page.locator('.app-shell[data-phase="ready"]').waitFor();
  await page.locator('.task-card').first().waitFor();
  await page.evaluate(() => {
    const idle = document.createElement('input');
    idle.id = 'bench-idle';
    document.body.append(idle);
  });
  const baseline = median(await emptyFrames(page));
  const opening = median(await changesOpens(page));
  console.log(
    `Changes section with ${FILES} files, median of ${RUNS} runs (${BASELINE_RUNS} for the baseline):`,
  );
  console.log(`  empty frame (baseline)          ${baseline.toFixed(1).padStart(6)} ms`);
  console.log(
    `  answer in hand to painted list  ${opening.toFixed(1).padStart(6)} ms  (${(opening / baseline).toFixed(2)}x baseline; goal <= 1.50x)`,
  );
} finally {
  await browser.close();
  await service.dispose();
  rmSync(scratch, { recursive: true, force: true });
}
