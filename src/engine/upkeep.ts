/**
 * The engine's upkeep, beside the dispatch loop: schedules that fire, the memory and the brain
 * after each finished run, and the periodic reports. One tick does each step in turn; a step
 * that fails is logged and the others still run. Ticks never overlap, and the memory and brain
 * steps let the service's loop in between their writes, so requests are answered meanwhile. Ticks come every `schedule_interval_seconds`,
 * sooner when a schedule is due earlier, and at once on `wake()`. The clock is injected so
 * tests move time instead of waiting for it.
 */
import type { RuntimeConfig, Schedule } from '../store/index.js';
import type { Workspace } from '../workspace/context.js';
import type { DocumentIndex } from '../workspace/documents/index.js';
import { consolidateBrain, lintBrainPages } from './brain/run.js';
import { recordOutcomeMemory } from './memory/after-report.js';
import { writeDueReports } from './periodic/write-due.js';
import { fireDueSchedules, syncScheduleRuns, type FiredRun } from './schedules/fire.js';

export interface UpkeepOptions {
  workspace: Workspace;
  documents: DocumentIndex;
  now?: () => Date;
  /** Told when schedules made tasks, so dispatch can pick them up at once. */
  onTasksCreated?: (runs: FiredRun[]) => void;
  log?: (message: string) => void;
  /** The zone of the periodic reports; the service's own by default. */
  zone?: string;
}

export interface TickResult {
  fired: FiredRun[];
  memory_entries: number;
  consolidated: boolean;
  reports: string[];
}

const MIN_DELAY_MS = 200;
const WAKE_DELAY_MS = 250;

export class Upkeep {
  private timer: NodeJS.Timeout | null = null;
  private running = false;
  private wakePending = false;
  /** The tick under way or last finished: the next one waits for it. */
  private chain: Promise<unknown> = Promise.resolve();
  private readonly now: () => Date;

  constructor(private readonly options: UpkeepOptions) {
    this.now = options.now ?? (() => new Date());
  }

  start(): void {
    this.running = true;
    this.schedule(0);
  }

  stop(): void {
    this.running = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  /**
   * Runs a tick soon, for example after a run ended or a schedule was written. Wakes within a
   * short delay make one tick, so a burst of finished runs is consolidated once.
   */
  wake(): void {
    if (this.running && !this.wakePending) {
      this.wakePending = true;
      this.schedule(WAKE_DELAY_MS);
    }
  }

  /** One pass over every step at the clock's current time, after the tick under way if any. */
  tick(): Promise<TickResult> {
    const result = this.chain.then(() => this.runSteps());
    this.chain = result.catch(() => undefined);
    return result;
  }

  /** Resolves when no tick is under way. */
  async idle(): Promise<void> {
    await this.chain;
  }

  private async runSteps(): Promise<TickResult> {
    const { workspace, documents } = this.options;
    const now = this.now();
    const result: TickResult = { fired: [], memory_entries: 0, consolidated: false, reports: [] };
    await this.step('schedules', () => {
      result.fired = fireDueSchedules(workspace, now);
      syncScheduleRuns(workspace, now);
    });
    if (result.fired.length > 0) this.options.onTasksCreated?.(result.fired);
    await this.step('memory', async () => {
      result.memory_entries = (await recordOutcomeMemory(workspace, now)).length;
    });
    if (result.memory_entries > 0) {
      await this.step('brain', async () => {
        result.consolidated = (await consolidateBrain(workspace, documents, now, this.options.log)) !== null;
        await lintBrainPages(workspace, documents, now);
      });
    }
    await this.step('periodic reports', () => {
      result.reports = writeDueReports(workspace, now, this.options.zone);
    });
    return result;
  }

  private async step(name: string, run: () => void | Promise<void>): Promise<void> {
    try {
      await run();
    } catch (error) {
      this.options.log?.(`upkeep: ${name} failed: ${(error as Error).message}`);
    }
  }

  /** Milliseconds until the next tick: the settings' interval, or sooner when a schedule is due. */
  private delay(): number {
    const { store } = this.options.workspace;
    const config = store.get<RuntimeConfig>('runtime', 'runtime');
    let wait = Math.max(1, config?.schedule_interval_seconds ?? 60) * 1000;
    const now = this.now().getTime();
    for (const schedule of store.list<Schedule>('schedules')) {
      const due = Date.parse(schedule.next_run_at);
      if (schedule.status === 'active' && Number.isFinite(due)) wait = Math.min(wait, due - now);
    }
    return Math.max(MIN_DELAY_MS, wait);
  }

  private schedule(delayMs: number): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.wakePending = false;
      if (!this.running) return;
      void this.tick().then(() => {
        // A wake during the tick has set its own timer already.
        if (this.running && !this.wakePending) this.schedule(this.delay());
      });
    }, delayMs);
    this.timer.unref();
  }
}
