import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { RuntimeService } from './support/service';
import { writeProgram } from './support/workspace-fixtures';
import type { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

let session: WorkspaceSession;
let service: RuntimeService;
let page: Page;
let ui: WorkspacePage;

interface Settings {
  runtime_version: number;
  runtime_config: Record<string, unknown>;
  adapters: { id: string; status: string }[];
}

beforeAll(async () => {
  session = await WorkspaceSession.open({
    // A stand-in Codex on the service's PATH, so that its preset is ready to check and add.
    prepare: async (scratch) => {
      await writeProgram(scratch, 'codex', 'echo "codex 0.0.1"');
      return { PATH: `${scratch}:${process.env.PATH ?? ''}` };
    },
  });
  ({ service, ui, page } = session);
  await ui.nav('settings').click();
});

afterAll(async () => {
  await session?.close();
});

const settings = () => service.api('GET', '/api/settings') as Promise<Settings>;
const input = (scope: Locator, caption: string) =>
  scope
    .locator('.field')
    .filter({ has: page.locator('span').getByText(caption, { exact: true }) })
    .locator('input, select')
    .first();

describe('the runtime settings', () => {
  const form = () => page.locator('.settings-panel').first();
  const save = () => page.getByTestId('runtime-save').click();

  it('saves new values and shows the new version', async () => {
    const before = await settings();
    await input(form(), 'Max parallel tasks').fill('4');
    await input(form(), 'Daily budget USD').fill('12.5');
    await save();
    await expect
      .poll(() => form().locator('.panel-head').innerText())
      .toContain(`version ${before.runtime_version + 1}`);
    expect((await settings()).runtime_config).toMatchObject({
      max_parallel_tasks: 4,
      daily_budget_usd: 12.5,
    });
    expect(await input(form(), 'Max parallel tasks').inputValue()).toBe('4');
  });

  it('shows the refusal of a stale heartbeat below the interval and keeps what was typed', async () => {
    await input(form(), 'Stale heartbeat seconds').fill('10');
    await save();
    await expect
      .poll(() => form().locator('.notice.error').innerText())
      .toContain('stale_heartbeat_seconds (10) must be greater than heartbeat_interval_seconds');
    expect(await input(form(), 'Stale heartbeat seconds').inputValue()).toBe('10');
    expect((await settings()).runtime_config.stale_heartbeat_seconds).toBe(120);
    await input(form(), 'Stale heartbeat seconds').fill('120');
  });

  it('shows the conflict when the settings changed since they were loaded, and keeps what was typed', async () => {
    const current = await settings();
    await service.api('PATCH', '/api/settings/runtime', {
      expected_version: current.runtime_version,
      patch: { default_max_attempts: 3 },
    });
    await input(form(), 'Default timeout seconds').fill('900');
    await save();
    await expect.poll(() => form().locator('.notice.error').innerText()).toContain('Stale');
    expect(await input(form(), 'Default timeout seconds').inputValue()).toBe('900');
    expect((await settings()).runtime_config.default_task_timeout_seconds).toBe(3600);
  });
});

describe('the adapters tab', () => {
  const table = () => page.getByTestId('adapter-table');
  const custom = () => page.getByTestId('custom-adapter');
  const detail = () => page.getByTestId('adapter-detail');
  const row = (id: string) => page.locator(`[data-adapter="${id}"]`);
  const result = () => page.getByTestId('check-result');

  async function defineCustom(id: string, healthcheckArgs: string): Promise<void> {
    await input(custom(), 'Adapter ID').fill(id);
    await input(custom(), 'Command').fill('node');
    await input(custom(), 'Healthcheck command').fill('node');
    await input(custom(), 'Healthcheck args').fill(healthcheckArgs);
  }

  // Each test starts on the adapters tab and brings the adapters it needs.
  beforeEach(async () => {
    await page.getByRole('tab', { name: 'Adapters' }).click();
  });

  it('shows the presets by state and adds the installed one after its check', async () => {
    expect(await table().innerText()).toContain('No adapters configured.');
    const codex = page.locator('[data-preset="codex"]');
    const claude = page.locator('[data-preset="claude-code"]');
    expect(await codex.locator('.badge').innerText()).toBe('Ready');
    expect(await claude.locator('.badge').innerText()).toBe('Not installed');
    expect(await claude.getByRole('button', { name: 'Add' }).isDisabled()).toBe(true);

    await codex.getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => result().innerText()).toContain('Healthcheck passed');
    await codex.getByRole('button', { name: 'Add' }).click();
    await expect.poll(() => codex.locator('.badge').innerText()).toBe('Registered');
    expect(await row('codex').innerText()).toContain('Codex');
    expect(await codex.getByRole('button', { name: 'Add' }).isDisabled()).toBe(true);

    await row('codex').getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => result().innerText()).toContain('codex --version');
  });

  it('checks and saves a custom adapter whose health check passes, then enables, disables and archives it', async () => {
    await defineCustom('local-echo', '-e process.exit(0)');
    await custom().getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => result().innerText()).toContain('Healthcheck passed');
    expect(await result().innerText()).toContain('node -e process.exit(0)');

    await custom().getByRole('button', { name: 'Save disabled' }).click();
    await expect.poll(() => row('local-echo').locator('.badge').innerText()).toBe('disabled');
    // The form resets once the save's reload has ended, a moment after the new row shows.
    await expect.poll(() => input(custom(), 'Adapter ID').inputValue()).toBe('');

    await row('local-echo').locator('.adapter-select').click();
    expect(await detail().innerText()).toContain('node -e process.exit(0)');
    await detail().getByRole('button', { name: 'Enable' }).click();
    // Enabling runs the health check in the sandbox first: a moment on a busy machine.
    await expect
      .poll(() => row('local-echo').locator('.badge').innerText(), { timeout: 10_000 })
      .toBe('active');
    expect(await detail().getByRole('button', { name: 'Enable' }).isDisabled()).toBe(true);
    await detail().getByRole('button', { name: 'Disable' }).click();
    await expect.poll(() => row('local-echo').locator('.badge').innerText()).toBe('disabled');
    await detail().getByRole('button', { name: 'Archive' }).click();
    await expect.poll(() => row('local-echo').count()).toBe(0);
    expect(await detail().getByRole('button', { name: 'Enable' }).isEnabled()).toBe(true);
    expect((await settings()).adapters.find((adapter) => adapter.id === 'local-echo')?.status).toBe(
      'archived',
    );
    await detail().getByRole('button', { name: 'Close' }).click();
  });

  it('shows the folders an adapter may write, as another client stored them, in its detail', async () => {
    const { adapter_version } = (await service.api('GET', '/api/settings')) as { adapter_version: number };
    await service.api(
      'POST',
      '/api/settings/adapters',
      {
        id: 'cache-tool',
        command: 'node',
        args: [],
        writable_paths: ['/srv/tool-cache/', '/opt/tool/state'],
      },
      { 'x-nimbrel-expected-version': String(adapter_version) },
    );
    await page.reload();
    await ui.nav('settings').click();
    await page.getByRole('tab', { name: 'Adapters' }).click();
    await expect.poll(() => row('cache-tool').count(), { timeout: 10_000 }).toBe(1);
    await row('cache-tool').locator('.adapter-select').click();
    expect(await detail().innerText()).toMatch(/Writable paths\s+\/srv\/tool-cache, \/opt\/tool\/state/);
    await page.screenshot({ path: '/tmp/wt23a-adapter-detail.png', fullPage: false });
    await detail().getByRole('button', { name: 'Close' }).click();
  });

  it('shows a failing custom health check and the refusal to enable that adapter', async () => {
    await defineCustom('broken-tool', '-e process.exit(3)');
    await custom().getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => result().innerText()).toContain('Healthcheck failed');
    await custom().getByRole('button', { name: 'Save disabled' }).click();
    await expect.poll(() => row('broken-tool').count()).toBe(1);

    await row('broken-tool').locator('.adapter-select').click();
    await detail().getByRole('button', { name: 'Enable' }).click();
    await expect.poll(() => table().locator('.notice.error').innerText()).toContain('cannot be enabled');
    expect(await row('broken-tool').locator('.badge').innerText()).toBe('disabled');
  });

  it('keeps a refused custom definition in the form, so that it can be corrected', async () => {
    await defineCustom('taken-tool', '-e process.exit(0)');
    await custom().getByRole('button', { name: 'Save disabled' }).click();
    await expect.poll(() => row('taken-tool').count()).toBe(1);
    await expect.poll(() => input(custom(), 'Adapter ID').inputValue()).toBe('');

    await defineCustom('taken-tool', '-e process.exit(0)');
    await custom().getByRole('button', { name: 'Save disabled' }).click();
    await expect.poll(() => table().locator('.notice.error').innerText()).toContain('already exists');
    expect(await input(custom(), 'Adapter ID').inputValue()).toBe('taken-tool');
    expect(await input(custom(), 'Healthcheck args').inputValue()).toBe('-e process.exit(0)');

    await input(custom(), 'Adapter ID').fill('fixed-tool');
    await custom().getByRole('button', { name: 'Save disabled' }).click();
    await expect.poll(() => row('fixed-tool').count()).toBe(1);
    await expect.poll(() => input(custom(), 'Adapter ID').inputValue()).toBe('');
  });
});
