import { chmod, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './support/browser';
import { RuntimeService } from './support/service';
import { WorkspacePage } from './support/workspace-page';
import { addActiveAdapter } from './support/workspace-fixtures';

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let service: RuntimeService;
let page: Page;
let ui: WorkspacePage;
let chooserDir: string;

// The service's directory chooser is a program it starts; this stand-in "chooses" one folder.
let chosen: string;

beforeAll(async () => {
  chooserDir = await mkdtemp(join(tmpdir(), 'nimbrel-chooser-'));
  chosen = join(chooserDir, 'launch-kit');
  await mkdir(chosen);
  const chooser = join(chooserDir, 'choose-directory');
  await writeFile(chooser, `#!/bin/sh\necho '${chosen}'\n`);
  await chmod(chooser, 0o755);
  service = await RuntimeService.start({ NIMBREL_DIRECTORY_CHOOSER: chooser });
  await addActiveAdapter(service, 'local-node');
  browser = await launchBrowser();
  ui = await WorkspacePage.openReady(browser.context, service.uiUrl);
  page = ui.page;
});

afterAll(async () => {
  await browser?.close();
  await service?.dispose();
  await rm(chooserDir, { recursive: true, force: true });
});

const dialog = () => page.getByRole('dialog');
const card = (kind: 'employee' | 'product', id: string) => page.locator(`[data-${kind}="${id}"]`);
/** A form control by its caption (a select's accessible name also carries its chosen option). */
const field = (caption: string) =>
  dialog()
    .locator('.field')
    .filter({ has: page.locator('span').getByText(caption, { exact: true }) })
    .locator('input, select, textarea')
    .first();

async function records(kind: 'employees' | 'products'): Promise<Record<string, unknown>[]> {
  const snapshot = (await service.api('GET', '/api/snapshot')) as Record<string, Record<string, unknown>[]>;
  return snapshot[kind];
}

describe('the employees view', () => {
  it('keeps the form open with its input when the service refuses a new employee without an adapter', async () => {
    await ui.nav('employees').click();
    await page.getByRole('button', { name: 'New employee' }).click();
    expect(await dialog().locator('h2').innerText()).toBe('Create employee');
    await field('Name').fill('Researcher Rin');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => ui.errorNotice.innerText()).toContain('Choose an adapter for the employee');
    expect(await field('Name').inputValue()).toBe('Researcher Rin');
  });

  it('creates an employee on a custom adapter, edits its template, pauses, resumes and archives it', async () => {
    await field('Adapter').selectOption('local-node');
    expect(await field('Adapter').locator('option:checked').innerText()).toBe('Local Node');
    await field('Role template').selectOption('product-researcher');
    await field('Max concurrent tasks').fill('0');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor({ state: 'detached' });

    const created = (await records('employees')).find((record) => record.name === 'Researcher Rin');
    expect(created).toMatchObject({
      adapter_id: 'local-node',
      role: 'product researcher',
      role_template: 'product-researcher',
      department_id: 'ceo-office',
      max_concurrent_tasks: 1,
    });
    const id = String(created?.id);
    const rin = card('employee', id);
    expect(await rin.locator('h3').innerText()).toBe('Researcher Rin');
    expect(await rin.locator('.badge').allInnerTexts()).toEqual(['Active']);

    await rin.getByRole('button', { name: 'Edit' }).click();
    expect(await dialog().locator('h2').innerText()).toBe('Edit employee');
    await field('Role template').selectOption('developer');
    await field('Status').selectOption('paused');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor({ state: 'detached' });
    expect((await records('employees')).find((record) => record.id === id)).toMatchObject({
      role: 'developer',
      status: 'paused',
    });
    await expect.poll(() => rin.locator('.badge').first().innerText()).toBe('Paused');

    await rin.getByRole('button', { name: 'Resume' }).click();
    await expect.poll(() => rin.locator('.badge').first().innerText()).toBe('Active');
    await rin.getByRole('button', { name: 'Pause' }).click();
    await expect.poll(() => rin.locator('.badge').first().innerText()).toBe('Paused');
    await rin.getByRole('button', { name: 'Archive' }).click();
    await expect.poll(() => rin.locator('.badge').first().innerText()).toBe('Archived');
    expect(await rin.getByRole('button', { name: 'Resume' }).count()).toBe(1);
  });

  it('shows the CEO as a system employee that can be edited but neither paused nor archived', async () => {
    const ceo = card('employee', 'ceo-agent');
    expect(await ceo.locator('.badge').allInnerTexts()).toEqual(['Active', 'system']);
    expect(await ceo.getByRole('button').allInnerTexts()).toEqual(['Edit']);
    await ceo.getByRole('button', { name: 'Edit' }).click();
    expect(await field('Status').locator('option').allInnerTexts()).toEqual(['Active', 'Paused']);
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
  });
});

describe('the products view', () => {
  it('creates a product on a chosen directory, renames it, pauses, resumes and archives it', async () => {
    await ui.nav('products').click();
    await page.getByRole('button', { name: 'New product' }).click();
    expect(await dialog().locator('h2').innerText()).toBe('Create product');
    await field('Name').fill('Launch kit');
    await field('Asset URI').fill('/typed/path');
    await dialog().getByRole('button', { name: 'Select directory' }).click();
    await expect.poll(() => field('Asset URI').inputValue()).toBe(chosen);
    await dialog().getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor({ state: 'detached' });

    const created = (await records('products')).find((record) => record.name === 'Launch kit');
    expect(created).toMatchObject({ asset_uri: chosen, status: 'active' });
    const id = String(created?.id);
    const kit = card('product', id);
    expect(await kit.locator('.info-grid').innerText()).toContain(chosen);

    await kit.getByRole('button', { name: 'Edit' }).click();
    expect(await dialog().locator('h2').innerText()).toBe('Edit product');
    await field('Name').fill('Launch kit II');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor({ state: 'detached' });
    await expect.poll(() => kit.locator('h3').innerText()).toBe('Launch kit II');

    await kit.getByRole('button', { name: 'Pause' }).click();
    await expect.poll(() => kit.locator('.badge').nth(1).innerText()).toBe('Paused');
    await kit.getByRole('button', { name: 'Resume' }).click();
    await expect.poll(() => kit.locator('.badge').nth(1).innerText()).toBe('Active');
    await kit.getByRole('button', { name: 'Archive' }).click();
    await expect.poll(() => kit.locator('.badge').allInnerTexts()).toEqual(['Archived', 'Archived']);
    expect((await records('products')).find((record) => record.id === id)).toMatchObject({
      status: 'archived',
      stage: 'archived',
    });
  });

  it('keeps the edit form open with its input when the version it edits is stale', async () => {
    const [product] = await records('products');
    const kit = card('product', String(product.id));
    await kit.getByRole('button', { name: 'Edit' }).click();
    await field('Name').fill('Renamed twice');
    const { entity_versions } = (await service.api('GET', '/api/snapshot')) as {
      entity_versions: { products: number };
    };
    await service.api(
      'PATCH',
      `/api/products/${String(product.id)}`,
      { name: 'Changed elsewhere' },
      {
        'x-nimbrel-expected-version': String(entity_versions.products),
      },
    );
    await dialog().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => ui.errorNotice.count()).toBe(1);
    expect(await field('Name').inputValue()).toBe('Renamed twice');
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
  });
});
