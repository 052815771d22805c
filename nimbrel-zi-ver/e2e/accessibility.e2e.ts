import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { axeViolations, blocking, type AxeFinding } from './support/axe';
import { BoardPage } from './support/board-page';
import { seedDeveloper, seedIdeas, taskAction } from './support/seed';
import type { RuntimeService } from './support/service';
import { writeHqFile } from './support/workspace-fixtures';
import type { WorkspacePage } from './support/workspace-page';
import { WorkspaceSession } from './support/workspace-session';

const TABS = ['command', 'board', 'employees', 'products', 'reports', 'memory', 'settings', 'help'] as const;
const WIDTHS = [1280, 720] as const;

let session: WorkspaceSession;
let page: Page;
let ui: WorkspacePage;
let board: BoardPage;
/** Violation counts per state and width, printed at the end for the record. */
const counts: string[] = [];

/** Something on every view: a developer, a product, ideas, a spec'd task, a schedule, a report, memory. */
async function seedEveryView(service: RuntimeService): Promise<void> {
  await seedDeveloper(service);
  await service.api('POST', '/api/products', { name: 'Launch kit', asset_uri: '/srv/launch-kit' });
  const [idea] = await seedIdeas(service, 2, 'Launch');
  await taskAction(service, idea.id, 'spec');
  await service.api('POST', '/api/ideas', {
    description: 'Weekly digest of the launch',
    auto_generate_spec: false,
    schedule: { cadence: 'weekly', next_run_at: '2030-01-01T09:00:00.000Z', end_at: null, timezone: 'UTC' },
  });
  await writeHqFile(service, 'reports/task-7.md', '# Task Report\n\n## Summary\n\nShipped the launch kit.\n');
  await writeHqFile(service, 'memory/ceo-brief.md', '# CEO brief\n\n## Why It Matters\n\nBudget review.\n');
}

async function check(state: string, width: number): Promise<AxeFinding[]> {
  const findings = await axeViolations(page);
  const serious = blocking(findings);
  counts.push(`${state} @${width}: ${findings.length} violations, ${serious.length} serious or critical`);
  return serious;
}

/** Runs `open`, checks the page with the layer it opened, then closes the layer with Escape. */
async function checkLayer(state: string, width: number, open: () => Promise<void>): Promise<AxeFinding[]> {
  await open();
  await page.getByRole('dialog').last().waitFor();
  const serious = await check(state, width);
  await page.keyboard.press('Escape');
  return serious;
}

beforeAll(async () => {
  session = await WorkspaceSession.open({ seed: seedEveryView });
  ({ ui, page } = session);
  board = new BoardPage(page);
  page.setDefaultTimeout(5_000);
});

/** Each check starts on a page with no drawer or dialog left open by the one before. */
async function closeLayers(): Promise<void> {
  for (let attempt = 0; attempt < 3 && (await page.getByRole('dialog').count()) > 0; attempt += 1) {
    await page.keyboard.press('Escape');
  }
}

afterAll(async () => {
  console.log(`axe-core findings in English:\n${counts.join('\n')}`);
  await session?.close();
});

describe.each(WIDTHS)('axe-core at %i px, in English', (width) => {
  beforeAll(async () => {
    await page.setViewportSize({ width, height: 860 });
    await ui.localeSelect.selectOption('en');
  });

  beforeEach(closeLayers);

  it.each(TABS)('finds nothing serious on the %s view', async (tab) => {
    await ui.nav(tab).click();
    await expect.poll(() => ui.title.innerText()).not.toBe('');
    expect(await check(tab, width)).toEqual([]);
  });

  it('finds nothing serious with the task drawer, its edit dialog and the idea dialog open', async () => {
    await ui.nav('board').click();
    await board.open('Launch 1');
    expect(await check('task drawer', width)).toEqual([]);
    const edit = await checkLayer('task edit dialog', width, () =>
      board.drawerButton('Edit task fields').click(),
    );
    expect(edit).toEqual([]);
    await page.keyboard.press('Escape');
    await board.drawer.waitFor({ state: 'detached' });
    expect(await checkLayer('idea dialog', width, () => board.newIdeaButton.click())).toEqual([]);
  });

  it('finds nothing serious with the schedule drawer and its edit dialog open', async () => {
    await ui.nav('board').click();
    await board.open('Weekly digest');
    expect(await check('schedule drawer', width)).toEqual([]);
    const edit = await checkLayer('schedule edit dialog', width, () =>
      board.drawerButton('Edit schedule').click(),
    );
    expect(edit).toEqual([]);
    await page.keyboard.press('Escape');
  });

  it('finds nothing serious in the employee and product dialogs and the document viewer', async () => {
    await ui.nav('employees').click();
    expect(
      await checkLayer('employee dialog', width, () =>
        page.getByRole('button', { name: 'New employee' }).click(),
      ),
    ).toEqual([]);
    await ui.nav('products').click();
    expect(
      await checkLayer('product dialog', width, () =>
        page.getByRole('button', { name: 'New product' }).click(),
      ),
    ).toEqual([]);
    await ui.nav('reports').click();
    expect(
      await checkLayer('document viewer', width, () => page.locator('.doc-card').first().click()),
    ).toEqual([]);
  });
});
