import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser } from './browser';
import { RuntimeService } from './service';
import { WorkspacePage } from './workspace-page';

export interface WorkspaceSessionOptions {
  /** Runs first, with a scratch folder for stand-in programs; returns the service's extra environment. */
  prepare?: (scratch: string) => Promise<Record<string, string>>;
  /** Writes records and documents into the service before the page opens. */
  seed?: (service: RuntimeService) => Promise<void>;
}

/**
 * One browser suite's world: the real service in a temporary HQ, a browser, and a workspace page that has
 * finished its first load. `close` ends all of them and removes the scratch folder.
 */
export class WorkspaceSession {
  private constructor(
    readonly service: RuntimeService,
    readonly ui: WorkspacePage,
    readonly scratch: string,
    private readonly browser: Awaited<ReturnType<typeof launchBrowser>>,
  ) {}

  get page(): Page {
    return this.ui.page;
  }

  static async open(options: WorkspaceSessionOptions = {}): Promise<WorkspaceSession> {
    const scratch = await mkdtemp(join(tmpdir(), 'nimbrel-ui-scratch-'));
    let service: RuntimeService | undefined;
    let browser: Awaited<ReturnType<typeof launchBrowser>> | undefined;
    try {
      service = await RuntimeService.start((await options.prepare?.(scratch)) ?? {});
      await options.seed?.(service);
      browser = await launchBrowser();
      const ui = await WorkspacePage.openReady(browser.context, service.uiUrl);
      return new WorkspaceSession(service, ui, scratch, browser);
    } catch (error) {
      // A half-built session would otherwise leave a service running after the suite has failed.
      await browser?.close();
      await service?.dispose();
      await rm(scratch, { recursive: true, force: true });
      throw error;
    }
  }

  async close(): Promise<void> {
    await this.browser.close();
    await this.service.dispose();
    await rm(this.scratch, { recursive: true, force: true });
  }
}
