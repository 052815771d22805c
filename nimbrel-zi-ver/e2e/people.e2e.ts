import { mkdir, rmdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RuntimeService } from './support/service';
import { addActiveAdapter, writeProgram } from './support/workspace-fixtures';
import type { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let service: RuntimeService;
let page: Page;
let ui: WorkspacePage;

// The service's directory chooser is a program it starts; this stand-in "chooses" one folder.
let chosen: string;

beforeAll(async () => {
  session = await WorkspaceSession.open({
    prepare: async (scratch) => {
      chosen = join(scratch, 'launch-kit');
      await mkdir(chosen);
      return {
        NIMBREL_DIRECTORY_CHOOSER: await writeProgram(scratch, 'choose-directory', `echo '${chosen}'`),
      };
    },
    seed: (started) => addActiveAdapter(started, 'local-node'),
  });
  ({ service, ui, page } = session);
});

afterAll(async () => {
  await session?.close();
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
  /** Opens a new employee's dialog with a name typed in. */
  async function newEmployee(name: string): Promise<void> {
    await ui.nav('employees').click();
    await page.getByRole('button', { name: 'New employee' }).click();
    expect(await dialog().locator('h2').innerText()).toBe('Create employee');
    await field('Name').fill(name);
  }

  it('keeps the form open with its input when the service refuses a new employee without an adapter', async () => {
    await newEmployee('Refused Ren');
    await dialog().getByRole('button', { name: 'Save' }).click();
    // The refusal shows inside the dialog, not only behind its overlay.
    await expect
      .poll(() => dialog().getByTestId('form-failure').innerText())
      .toContain('Choose an adapter for the employee');
    expect(await field('Name').inputValue()).toBe('Refused Ren');
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
  });

  it('creates an employee on a custom adapter, edits its template, pauses, resumes and archives it', async () => {
    await newEmployee('Researcher Rin');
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
    // The seeded CEO has no adapter until the person gives it one.
    expect(await ceo.locator('.info-grid div', { hasText: 'Adapter' }).locator('dd').innerText()).toBe(
      'none',
    );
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
    await expect.poll(() => kit.locator('.badge').last().innerText()).toBe('Paused');
    await kit.getByRole('button', { name: 'Resume' }).click();
    await expect.poll(() => kit.locator('.badge').last().innerText()).toBe('Active');
    await kit.getByRole('button', { name: 'Archive' }).click();
    // A stage that reads as the status is shown once.
    await expect.poll(() => kit.locator('.badge').allInnerTexts()).toEqual(['Archived']);
    expect((await records('products')).find((record) => record.id === id)).toMatchObject({
      status: 'archived',
      stage: 'archived',
    });
  });

  it('keeps the typed path, without a notice, when the chosen directory is gone', async () => {
    await page.getByRole('button', { name: 'New product' }).click();
    await field('Asset URI').fill('/typed/path');
    await rmdir(chosen);
    try {
      const refused = page.waitForResponse((answer) => answer.url().endsWith('/api/select-directory'));
      await dialog().getByRole('button', { name: 'Select directory' }).click();
      expect((await refused).ok()).toBe(false);
      await expect
        .poll(() => dialog().getByRole('button', { name: 'Select directory' }).isEnabled())
        .toBe(true);
      expect(await field('Asset URI').inputValue()).toBe('/typed/path');
      expect(await ui.errorNotice.count()).toBe(0);
    } finally {
      await mkdir(chosen);
    }
    await dialog().getByRole('button', { name: 'Select directory' }).click();
    await expect.poll(() => field('Asset URI').inputValue()).toBe(chosen);
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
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
    // The view's own poll brings the newer version before Save: the edit is still refused, because
    // the form was opened on the older one.
    await expect.poll(() => kit.locator('h3').innerText(), { timeout: 10_000 }).toBe('Changed elsewhere');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => dialog().getByTestId('conflict').count()).toBeGreaterThan(0);
    expect(await field('Name').inputValue()).toBe('Renamed twice');
    // Keeping their own, having seen the refusal, saves the person's input.
    await dialog().getByRole('button', { name: 'Keep mine' }).click();
    await dialog().waitFor({ state: 'detached' });
    await expect.poll(() => kit.locator('h3').innerText()).toBe('Renamed twice');
  });
});
