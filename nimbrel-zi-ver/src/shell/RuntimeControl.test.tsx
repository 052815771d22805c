import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { RuntimeInfo, SettingsDocument } from '../model/types';
import { RuntimeControl } from './RuntimeControl';

const en = createTranslator('en');
const ja = createTranslator('ja');

function renderControl(runtime: RuntimeInfo, t = en, spent = 1.254, budget: number | null = 1) {
  const source = {
    runtimeAction: vi.fn(async () => ({})),
    settings: vi.fn(
      async () =>
        ({ runtime_config: { spent_budget_usd: spent, daily_budget_usd: budget } }) as SettingsDocument,
    ),
  };
  const run = vi.fn(async (action: () => Promise<unknown>) => {
    await action();
    return true;
  });
  render(
    <RuntimeControl runtime={runtime} version={1} run={run} pendingAction={null} t={t} source={source} />,
  );
  return { source, run };
}

describe('RuntimeControl', () => {
  it.each([
    [{ alive: true }, 'Runtime alive', null, 'Pause'],
    [{ alive: false }, 'Runtime stopped', null, 'Pause'],
    [{ alive: false, paused: true, paused_reason: null }, 'Runtime paused', 'paused by you', 'Resume'],
    [{ alive: false, paused: true, paused_reason: 'lunch break' }, 'Runtime paused', 'lunch break', 'Resume'],
  ] as const)('tells %j as %j, %j, and offers %s', async (runtime, state, reason, button) => {
    renderControl(runtime);
    expect(screen.getByTestId('runtime-pill').querySelector('b')).toHaveTextContent(state);
    expect(screen.queryByTestId('runtime-reason')?.textContent ?? null).toBe(reason);
    expect(screen.getByTestId('runtime-toggle')).toHaveTextContent(button);
  });

  it("says the budget is spent with today's spend against the budget", async () => {
    const { source } = renderControl({ alive: false, paused: true, paused_reason: 'budget exhausted' });
    await waitFor(() =>
      expect(screen.getByTestId('runtime-reason')).toHaveTextContent(
        'budget exhausted: 1.25 of 1.00 USD spent today',
      ),
    );
    expect(source.settings).toHaveBeenCalledTimes(1);
  });

  it('says it in Japanese', async () => {
    renderControl({ alive: false, paused: true, paused_reason: 'budget exhausted' }, ja, 3, 2.5);
    await waitFor(() =>
      expect(screen.getByTestId('runtime-reason')).toHaveTextContent('予算切れ：本日 3.00 / 2.50 USD を使用'),
    );
  });

  it.each([
    [{ alive: true }, 'pause', 'runtime:runtime:pause'],
    [{ alive: false, paused: true, paused_reason: 'budget exhausted' }, 'resume', 'runtime:runtime:resume'],
  ] as const)('from %j sends %s through the runner', async (runtime, action, key) => {
    const { source, run } = renderControl(runtime);
    fireEvent.click(screen.getByTestId('runtime-toggle'));
    await waitFor(() => expect(source.runtimeAction).toHaveBeenCalledWith(action));
    expect(run).toHaveBeenCalledWith(expect.any(Function), key);
  });
});
