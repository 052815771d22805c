import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RuntimeService } from './support/service';
import { writeHqFile } from './support/workspace-fixtures';
import type { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let service: RuntimeService;
let page: Page;
let ui: WorkspacePage;

const OUTPUT_CSV = 'week,shipped\n1,3\n';

/** What the engine leaves behind after a reported task, a weekly run, memory sync and consolidation. */
async function writeDocuments(service: RuntimeService, productId: string): Promise<void> {
  await writeHqFile(
    service,
    'reports/task-42.md',
    '# Task Report\n\n## Summary\n\nThe pricing page shipped.\n\n## Risks\n\nNone known.\n',
  );
  await writeHqFile(service, 'reports/task-42/pricing.csv', OUTPUT_CSV);
  await writeHqFile(
    service,
    'dashboards/weekly-report.md',
    '# Nimbrel Weekly Report\n\n## Summary\n\nA calm week.\n',
  );
  await writeHqFile(
    service,
    'memory/products/web.md',
    `---\ntask_id: task-42\nentity_id: ${productId}\n---\n# Task Memory: Pricing launch\n\n## What Changed\n\nPricing page live.\n`,
  );
  await writeHqFile(
    service,
    'memory/employees/dev.md',
    '---\ntask_id: task-42\n---\n# Task Memory: Pricing launch\n\n## What Changed\n\nDev built it.\n',
  );
  await writeHqFile(
    service,
    'memory/ceo-brief.md',
    '# CEO brief\n\n## Why It Matters\n\nBudget review due.\n',
  );
  await writeHqFile(
    service,
    'brain/company.md',
    '---\nkind: company_brain\nconfidence: high\n---\n# Company knowledge\n\n## Durable Takeaway\n\nShip small.\n\n## Sources\n\n- reports/task-42.md\n',
  );
  await writeHqFile(
    service,
    'brain/products/web.md',
    `---\nproduct_id: ${productId}\n---\n# Web product\n\n## Durable Takeaway\n\nPricing lives on the web.\n\n## Sources\n\n- memory/products/web.md\n`,
  );
}

beforeAll(async () => {
  session = await WorkspaceSession.open({
    seed: async (started) => {
      const product = (await started.api('POST', '/api/products', { name: 'Web shop' })) as { id: string };
      await writeDocuments(started, product.id);
    },
  });
  ({ service, ui, page } = session);
});

afterAll(async () => {
  await session?.close();
});

const viewer = () => page.getByRole('dialog');

async function downloadBy(button: ReturnType<Page['getByRole']>): Promise<{ name: string; text: string }> {
  const [download] = await Promise.all([page.waitForEvent('download'), button.click()]);
  const file = await download.path();
  return { name: download.suggestedFilename(), text: await readFile(file, 'utf8') };
}

describe('the reports view', () => {
  it('lists reports then dashboards and opens one, with downloads of it and its output files', async () => {
    await ui.nav('reports').click();
    const cards = page.locator('.doc-card');
    await expect.poll(() => cards.count()).toBe(2);
    expect(await cards.locator('strong').allInnerTexts()).toEqual([
      'Task Report #42',
      'Nimbrel Weekly Report',
    ]);

    await cards.first().click();
    expect(await viewer().locator('.modal-head h2').innerText()).toBe('Task Report');
    expect(await viewer().locator('.eyebrow').innerText()).toBe('reports/task-42.md');
    expect(await viewer().locator('.markdown-preview').innerText()).toContain('The pricing page shipped.');
    expect(await viewer().locator('.brain-actions').count()).toBe(0);

    const report = await downloadBy(viewer().getByRole('button', { name: 'Download' }));
    expect(report.name).toBe('task-42.md');
    expect(report.text).toContain('## Summary');
    await expect.poll(() => viewer().locator('.download-link.downloaded').innerText()).toBe('Downloaded');

    const output = viewer().locator('.download-list');
    expect(await output.innerText()).toContain('pricing.csv');
    const csv = await downloadBy(output.getByRole('button', { name: /pricing\.csv/ }));
    expect(csv).toEqual({ name: 'pricing.csv', text: OUTPUT_CSV });
    await viewer().getByRole('button', { name: 'Close' }).click();
    await viewer().waitFor({ state: 'detached' });
  });
});

describe('the memory centre', () => {
  const memoryCards = () => page.locator('.memory-card');

  it('groups memory by task and filters it by product and by text', async () => {
    await ui.nav('memory').click();
    await expect.poll(() => page.getByTestId('memory-count').innerText()).toBe('2/2');
    const group = memoryCards().filter({ hasText: 'Pricing launch' });
    expect(await group.locator('.badge').allInnerTexts()).toEqual([
      'Employee Context',
      'Product Context',
      'dev',
      'Web shop',
    ]);

    await page.locator('.memory-toolbar select').first().selectOption({ label: 'Web shop' });
    await expect.poll(() => page.getByTestId('memory-count').innerText()).toBe('1/2');
    expect(await memoryCards().locator('strong').innerText()).toBe('Pricing launch');
    await page.locator('.memory-toolbar select').first().selectOption('');
    await page.getByTestId('memory-search').fill('  BUDGET ');
    await expect.poll(() => page.getByTestId('memory-count').innerText()).toBe('1/2');
    expect(await memoryCards().locator('strong').innerText()).toBe('CEO brief');

    await page.getByTestId('memory-search').fill('nothing of the kind');
    await expect.poll(() => page.getByTestId('empty-state').innerText()).toContain('No memory matched');
    await page.getByTestId('memory-search').fill('');
    await expect.poll(() => memoryCards().count()).toBe(2);

    await memoryCards().first().click();
    await expect.poll(() => viewer().locator('.eyebrow').innerText()).toMatch(/^memory\//);
    await viewer().getByRole('button', { name: 'Close' }).click();
  });

  it('shows the brain, marks one knowledge page obsolete and corrects another', async () => {
    await service.api('POST', '/api/brain/lint', {});
    await ui.refreshButton.click();
    await page.getByRole('tab', { name: 'Brain' }).click();
    await expect.poll(() => page.getByTestId('memory-count').innerText()).toBe('3/3');
    expect(await page.getByTestId('brain-lint').innerText()).toBe('ok');
    const pages = page.locator('.brain-card');
    const company = pages.filter({ hasText: 'Company knowledge' });
    expect(await company.innerText()).toContain('1 source');
    expect(await company.innerText()).toContain('high');

    await company.click();
    await expect.poll(() => viewer().locator('.eyebrow').innerText()).toBe('brain/company.md');
    await viewer().getByRole('button', { name: 'Mark obsolete' }).click();
    await expect
      .poll(() => readFile(join(service.hq, 'brain/company.md'), 'utf8'))
      .toContain('status: obsolete');
    await viewer().getByRole('button', { name: 'Close' }).click();

    await pages.filter({ hasText: 'Web product' }).click();
    await expect.poll(() => viewer().locator('.eyebrow').innerText()).toBe('brain/products/web.md');
    page.once('dialog', (prompt) => void prompt.accept('  Pricing moved to the app.'));
    await viewer().getByRole('button', { name: 'Correct' }).click();
    await expect
      .poll(() => viewer().locator('.markdown-preview').innerText())
      .toContain('Pricing moved to the app.');
    expect(await readFile(join(service.hq, 'brain/products/web.md'), 'utf8')).toContain(
      '\n  Pricing moved to the app.\n',
    );
    await viewer().getByRole('button', { name: 'Close' }).click();

    await ui.refreshButton.click();
    const patches = page.locator('.brain-related .related-memory-list').last().locator('button');
    await expect.poll(() => patches.count()).toBe(2);
    await patches.first().click();
    await expect.poll(() => viewer().locator('.eyebrow').innerText()).toMatch(/^brain\/patches\//);
    expect(await viewer().locator('.brain-actions').count()).toBe(0);
    await viewer().getByRole('button', { name: 'Close' }).click();
  });
});
