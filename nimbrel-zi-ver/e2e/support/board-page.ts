import type { Locator, Page } from 'playwright-core';

/** The work board, its drawers and its dialogs as a person sees them. */
export class BoardPage {
  constructor(readonly page: Page) {}

  lane(status: string): Locator {
    return this.page.locator(`.lane[data-status="${status}"]`);
  }
  card(title: string): Locator {
    return this.page.locator('.task-card', { hasText: title });
  }
  get newIdeaButton(): Locator {
    return this.page.getByTestId('new-idea');
  }
  get search(): Locator {
    return this.page.getByTestId('board-search');
  }
  get summary(): Locator {
    return this.page.getByTestId('board-summary');
  }
  /** The dialog over the board or the drawer; the drawer is a dialog of its own too. */
  get dialog(): Locator {
    return this.page.locator('.modal-panel[role="dialog"]');
  }
  get drawer(): Locator {
    return this.page.locator('.drawer');
  }
  get drawerTitle(): Locator {
    return this.drawer.locator('.drawer-head h2');
  }
  get statusStrip(): Locator {
    return this.drawer.locator('.status-strip');
  }
  get notice(): Locator {
    return this.page.getByTestId('error-notice');
  }
  drawerButton(name: string): Locator {
    return this.drawer.getByRole('button', { name, exact: true });
  }
  dialogButton(name: string): Locator {
    return this.dialog.getByRole('button', { name, exact: true });
  }
  /** A field of the open dialog by its caption (a select's or input's name also holds its value). */
  field(label: string): Locator {
    return this.dialog.getByLabel(label);
  }
  /** Opens a card's drawer by its title, clear of the idea card's spec chip. */
  async open(title: string): Promise<void> {
    await this.card(title).locator('strong').click();
    await this.drawer.waitFor();
  }

  /** Fills the idea dialog's composer and saves; the dialog is open. */
  async describeIdea(text: string): Promise<void> {
    await this.page.getByTestId('idea-description').fill(text);
  }
}
