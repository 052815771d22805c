/**
 * Reviewing an employee's work in a real repository from the window: reading a diff, requesting
 * changes, a refused merge listing its conflicts, and the merge itself, against the real service and
 * real git, with axe run on each state.
 */
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, realpath, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeViolations, blocking } from './support/axe';
import { BoardPage } from './support/board-page';
import { launchBrowser } from './support/browser';
import { RuntimeService } from './support/service';
import { nodeAdapter, writeProgram } from './support/workspace-fixtures';

interface TaskRecord {
  id: string;
  status: string;
  title: string;
}

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let scratch: string;
let repo: string;
let service: RuntimeService;
let page: Page;

function git(...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd: repo,
    encoding: 'utf8',
  });
}

async function taskOf(id: string): Promise<TaskRecord> {
  const snapshot = (await service.api('GET', '/api/snapshot')) as { tasks: TaskRecord[] };
  return snapshot.tasks.find((task) => task.id === id)!;
}

async function reported(id: string): Promise<void> {
  await expect
    .poll(async () => (await taskOf(id)).status, { timeout: 30_000, interval: 200 })
    .toBe('reported');
}

async function expectAxeClean(): Promise<void> {
  expect(blocking(await axeViolations(page))).toEqual([]);
}

/** An agent stand-in that adds a line to the README and a changelog, and reports as the protocol says. */
async function editingAdapter(): Promise<void> {
  const program = await writeProgram(
    scratch,
    'editor',
    [
      'cd "$NIMBREL_WORKDIR" || exit 1',
      'printf "Install with npm.\\n" >> README.md',
      'printf "## 1.1\\n- faster start\\n" > CHANGELOG.md',
      'printf \'{"status":"reported","summary":"Documented the install"}\\n\'',
    ].join('\n'),
  );
  await service.api('POST', '/api/settings/adapters', {
    ...nodeAdapter('editor', ['--version']),
    command: program,
  });
  await service.api('PATCH', '/api/settings/adapters/editor', { status: 'active' });
}

beforeAll(async () => {
  browser = await launchBrowser();
  scratch = await realpath(await mkdtemp(join(tmpdir(), 'nimbrel-review-e2e-')));
  repo = join(scratch, 'shop');
  execFileSync('mkdir', [repo]);
  git('init', '--quiet', '--initial-branch=main');
  await writeFile(join(repo, 'README.md'), '# Shop\n\nA small shop.\n');
  git('add', '.');
  git('commit', '--quiet', '-m', 'first');
  service = await RuntimeService.start();
  await editingAdapter();
  page = await browser.context.newPage();
});

afterAll(async () => {
  await page?.close();
  await service?.dispose();
  await browser?.close();
  await rm(scratch, { recursive: true, force: true });
});

describe("reviewing an employee's work from the window", () => {
  it('reads a diff, requests changes, shows a refused merge, then merges', { timeout: 180_000 }, async () => {
    const employee = (await service.api('POST', '/api/employees', {
      name: 'Ada Dev',
      adapter_id: 'editor',
      role_template: 'developer',
    })) as { id: string };
    const product = (await service.api('POST', '/api/products', { name: 'Shop', asset_uri: repo })) as {
      id: string;
    };
    const task = (await service.api('POST', '/api/tasks', {
      title: 'Document the install',
      description: 'Say how to install the shop.',
      status: 'spec',
      product_id: product.id,
    })) as TaskRecord;
    await service.api('POST', `/api/tasks/${task.id}/action`, {
      action: 'assign',
      payload: { employee_id: employee.id },
    });
    await reported(task.id);

    await page.goto(service.uiUrl);
    await page.locator('.app-shell[data-phase="ready"]').waitFor();
    const board = new BoardPage(page);
    await expect
      .poll(() => board.card('Document the install').locator('.branch-mark').textContent(), {
        timeout: 20_000,
      })
      .toMatch(/\+1/);
    await board.card('Document the install').locator('.card-open').click();

    // Reading: the file list, then README's diff with its line numbers and tones.
    const section = page.getByTestId('changes-section');
    await section.waitFor();
    await expect
      .poll(() => section.locator('.changed-files summary').allTextContents(), { timeout: 20_000 })
      .toHaveLength(2);
    const readme = section.locator('summary[data-file="README.md"]');
    await readme.focus();
    await page.keyboard.press('Enter');
    const added = section.locator('.diff-table tr.diff-added');
    await added.first().waitFor();
    expect(await added.first().locator('td').allTextContents()).toEqual(['', '4', '+Install with npm.']);
    expect(await section.getByRole('region', { name: 'Diff of README.md' }).count()).toBe(1);
    await page.screenshot({ path: join(tmpdir(), 'nimbrel-review-diff.png'), fullPage: false });
    await expectAxeClean();

    // Requesting changes, while someone else edits the task through the API.
    await section.getByTestId('request-changes').click();
    const dialog = page.locator('.modal-panel[role="dialog"]');
    await dialog.locator('textarea').fill('Also say which Node version is needed.');
    const version = ((await service.api('GET', '/api/snapshot')) as { entity_versions: { tasks: number } })
      .entity_versions.tasks;
    await service.api(
      'PATCH',
      `/api/tasks/${task.id}`,
      { goal: 'The install is documented.' },
      { 'x-nimbrel-expected-version': String(version) },
    );
    await expectAxeClean();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    await reported(task.id);
    await expect
      .poll(() => section.getByTestId('review-history').textContent(), { timeout: 15_000 })
      .toContain('Also say which Node version is needed.');

    // The window has seen the second run end.
    await expect.poll(() => board.statusStrip.textContent(), { timeout: 20_000 }).toBe('Reported');

    // A refused merge: main moved on in the same place, so the conflict is listed in the person's words.
    await writeFile(join(repo, 'README.md'), '# Shop\n\nA small shop.\nInstall with yarn.\n');
    git('commit', '--quiet', '-am', 'main moves on');
    const before = { head: git('rev-parse', 'HEAD'), index: await readFile(join(repo, '.git', 'index')) };
    await section.getByTestId('merge-button').click();
    await expect
      .poll(() => board.notice.textContent(), { timeout: 20_000 })
      .toContain('main has changed in the same places: README.md');
    await section.getByTestId('changes-conflicts').waitFor();
    await section.getByRole('button', { name: 'Ask Ada Dev to resolve' }).waitFor();
    expect(git('rev-parse', 'HEAD')).toBe(before.head);
    expect((await readFile(join(repo, '.git', 'index'))).equals(before.index)).toBe(true);
    await expectAxeClean();

    // The person drops their commit; now the merge goes through, into their clean checkout.
    git('reset', '--quiet', '--hard', 'HEAD~1');
    await section.getByTestId('merge-strategy').selectOption('squash');
    await section.getByTestId('merge-button').click();
    await expect
      .poll(() => section.getByTestId('changes-state').textContent(), { timeout: 20_000 })
      .toBe('Merged');
    await expect
      .poll(() => board.card('Document the install').locator('.branch-mark').textContent(), {
        timeout: 20_000,
      })
      .toBe('Merged');
    expect(await readFile(join(repo, 'CHANGELOG.md'), 'utf8')).toContain('faster start');
    expect(git('status', '--porcelain')).toBe('');
    await page.screenshot({ path: join(tmpdir(), 'nimbrel-review-merged.png'), fullPage: false });
    await expectAxeClean();
  });
});
