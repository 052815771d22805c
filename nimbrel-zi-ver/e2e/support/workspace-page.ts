import type { BrowserContext, Locator, Page } from 'playwright-core';

/** The workspace UI as a person sees it. */
export class WorkspacePage {
  constructor(readonly page: Page) {}

  /** A new page in `context` on the workspace at `url`, once its first load is done. */
  static async openReady(context: BrowserContext, url: string): Promise<WorkspacePage> {
    const ui = new WorkspacePage(await context.newPage());
    await ui.open(url);
    await ui.waitUntilReady();
    return ui;
  }

  get title(): Locator {
    return this.page.locator('.topbar h1');
  }
  get eyebrow(): Locator {
    return this.page.locator('.topbar .eyebrow');
  }
  get runtimePill(): Locator {
    return this.page.getByTestId('runtime-pill');
  }
  get refreshButton(): Locator {
    return this.page.getByTestId('refresh');
  }
  get localeSelect(): Locator {
    return this.page.getByTestId('locale-select');
  }
  get errorNotice(): Locator {
    return this.page.getByTestId('error-notice');
  }
  get emptyState(): Locator {
    return this.page.getByTestId('empty-state');
  }
  get sidebar(): Locator {
    return this.page.locator('.sidebar');
  }
  get desktopMenu(): Locator {
    return this.page.locator('.desktop-menu-trigger');
  }
  nav(tab: string): Locator {
    return this.page.getByTestId(`nav-${tab}`);
  }

  async open(url: string): Promise<void> {
    await this.page.goto(url);
    await this.page.locator('.app-shell').waitFor();
  }

  async waitUntilReady(): Promise<void> {
    await this.page.locator('.app-shell[data-phase="ready"]').waitFor();
  }

  /** Texts of the navigation buttons, in order. */
  async navLabels(): Promise<string[]> {
    return this.page.locator('.nav button').allInnerTexts();
  }
}
