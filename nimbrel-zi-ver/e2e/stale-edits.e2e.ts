import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeViolations, blocking } from './support/axe';
import { BoardPage } from './support/board-page';
import { seedDeveloper, seedIdeas, taskAction } from './support/seed';
import type { RuntimeService } from './support/service';
import { WorkspaceSession } from './support/workspace-session';

// A second API client stands for a colleague or the engine changing the same record meanwhile.

let session: WorkspaceSession;
let service: RuntimeService;
let page: Page;
let board: BoardPage;
const ids: Record<string, string> = {};

beforeAll(async () => {
  session = await WorkspaceSession.open({
    seed: async (started) => {
      ids.employee = await seedDeveloper(started, 'Ada Dev');
      const product = (await started.api('POST', '/api/products', {
        name: 'Launch kit',
        asset_uri: '/srv/launch-kit',
      })) as { id: string };
      ids.product = product.id;
      const [idea] = await seedIdeas(started, 1, 'Stale');
      ids.task = idea.id;
      await taskAction(started, idea.id, 'spec');
      await started.api('POST', '/api/ideas', {
        description: 'Weekly digest',
        auto_generate_spec: false,
        schedule: {
          cadence: 'weekly',
          next_run_at: '2030-01-01T09:00:00.000Z',
          end_at: null,
          timezone: 'UTC',
        },
      });
    },
  });
  ({ service, page } = session);
  board = new BoardPage(page);
  const snapshot = (await service.api('GET', '/api/snapshot')) as { schedules: { id: string }[] };
  ids.schedule = snapshot.schedules[0]!.id;
}, 120_000);

afterAll(async () => {
  await session?.close();
});

const dialog = () => page.locator('.modal-panel[role="dialog"]');

async function openForm(kind: string): Promise<void> {
  if (kind === 'employee' || kind === 'product') {
    await session.ui.nav(kind === 'employee' ? 'employees' : 'products').click();
    await page.locator(`[data-${kind}="${ids[kind]}"]`).getByRole('button', { name: 'Edit' }).click();
  } else {
    await session.ui.nav('board').click();
    if (kind === 'task') {
      await board.open('Stale 1');
      await board.drawerButton('Edit task fields').click();
    } else {
      await board.lane('assigned').locator('.schedule-card').click();
      await board.drawerButton('Edit schedule').click();
    }
  }
  await dialog().waitFor();
}

async function record(collection: string, id: string): Promise<Record<string, unknown>> {
  const snapshot = (await service.api('GET', '/api/snapshot')) as Record<string, Record<string, unknown>[]>;
  return snapshot[collection]!.find((item) => item.id === id)!;
}

async function closeAll(): Promise<void> {
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await page.locator('.drawer, .modal-panel').first().waitFor({ state: 'detached' });
}

interface StaleCase {
  kind: string;
  collection: string;
  /** What the other client changes, and the caption of that field in the form. */
  elsewhere: Record<string, unknown>;
  elsewhereCaption: string;
  /** The field the person types in, its caption and text. */
  mine: [field: string, caption: string, text: string];
  /** The other client's value as the panel shows it. */
  theirsShown: string;
}

const cases: StaleCase[] = [
  {
    kind: 'employee',
    collection: 'employees',
    elsewhere: { status: 'paused' },
    elsewhereCaption: 'status',
    mine: ['prompt', 'Prompt', 'Keep answers short.'],
    theirsShown: 'Paused',
  },
  {
    kind: 'product',
    collection: 'products',
    elsewhere: { asset_uri: '/srv/moved-kit' },
    elsewhereCaption: 'asset_uri',
    mine: ['name', 'Name', 'Launch kit 2'],
    theirsShown: '/srv/moved-kit',
  },
  {
    kind: 'task',
    collection: 'tasks',
    elsewhere: { goal: 'Goal set elsewhere' },
    elsewhereCaption: 'goal',
    mine: ['title', 'Title', 'Stale 1 renamed'],
    theirsShown: 'Goal set elsewhere',
  },
  {
    kind: 'schedule',
    collection: 'schedules',
    elsewhere: { raw_idea: 'Digest set elsewhere' },
    elsewhereCaption: 'raw_idea',
    mine: ['name', 'Name', 'Digest renamed'],
    theirsShown: 'Digest set elsewhere',
  },
];

describe('an edit form whose record changed elsewhere', () => {
  it.each(cases)(
    'refuses the $kind save, shows the change field by field and keeps both on Keep mine',
    async ({ kind, collection, elsewhere, elsewhereCaption, mine, theirsShown }) => {
      const id = ids[kind]!;
      await openForm(kind);
      await service.api('PATCH', `/api/${collection}/${id}`, elsewhere);
      // Let a poll carry the change in: the form must still send the version it first showed.
      await page.waitForTimeout(2500);
      const [field, caption, text] = mine;
      await dialog().getByLabel(caption, { exact: true }).fill(text);
      await dialog().getByRole('button', { name: 'Save', exact: true }).click();

      const conflict = dialog().getByTestId('conflict');
      await conflict.waitFor();
      expect(
        await conflict.getByTestId(`conflict-${elsewhereCaption}`).getByTestId('theirs').innerText(),
      ).toBe(theirsShown);
      expect(await dialog().getByLabel(caption, { exact: true }).inputValue()).toBe(text);

      await conflict.getByRole('button', { name: 'Keep mine' }).click();
      await dialog().waitFor({ state: 'detached' });
      const stored = await record(collection, id);
      expect(stored).toMatchObject({ ...elsewhere, [field]: text });
      await closeAll().catch(() => undefined);
    },
  );

  it('takes the other value into the form on Use theirs and saves nothing the person did not choose', async () => {
    await openForm('task');
    await service.api('PATCH', `/api/tasks/${ids.task}`, { title: 'Title from elsewhere' });
    await dialog().getByLabel('Title', { exact: true }).fill('Title typed here');
    await dialog().getByRole('button', { name: 'Save', exact: true }).click();
    await dialog().getByTestId('conflict-title').waitFor();
    await page.screenshot({ path: '/tmp/wt25/conflict.png' });
    expect(blocking(await axeViolations(page))).toEqual([]);
    await dialog().getByRole('button', { name: 'Use theirs' }).click();
    expect(await dialog().getByLabel('Title', { exact: true }).inputValue()).toBe('Title from elsewhere');
    await dialog().getByRole('button', { name: 'Save', exact: true }).click();
    await dialog().waitFor({ state: 'detached' });
    expect((await record('tasks', ids.task!)).title).toBe('Title from elsewhere');
    await closeAll().catch(() => undefined);
  });
});

describe('a refusal', () => {
  it('stays beside the buttons of its dialog through later polls, and the shell notice stays empty', async () => {
    await openForm('employee');
    await dialog().getByLabel('Max concurrent tasks', { exact: true }).fill('0');
    await dialog().getByLabel('Name', { exact: true }).fill('');
    await dialog().getByRole('button', { name: 'Save', exact: true }).click();
    const failure: Locator = dialog().getByTestId('form-failure');
    await failure.waitFor();
    const before = await failure.innerText();
    await page.waitForTimeout(4500);
    expect(await failure.innerText()).toBe(before);
    expect(await page.getByTestId('error-notice').count()).toBe(0);
    await closeAll().catch(() => undefined);
  });
});
