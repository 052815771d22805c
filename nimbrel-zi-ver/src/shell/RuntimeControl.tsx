import { useEffect, useState } from 'preact/hooks';
import { Pause, Play } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { moneyText } from '../format/numbers';
import { api as defaultApi } from '../api/client';
import { actionKey } from '../model/actions';
import { cents, runtimeState, type RuntimeState } from '../model/runtime-state';
import type { RuntimeInfo } from '../model/types';
import { ActionButton } from '../widgets/buttons';
import type { RunAction } from './view-props';

type RuntimeApi = Pick<typeof defaultApi, 'runtimeAction' | 'settings'>;

interface Budget {
  spent: number;
  budget: number | null;
}

/** Today's spend and budget, read from the settings only while the budget keeps the runtime paused. */
function useBudget(state: RuntimeState, version: unknown, source: RuntimeApi): Budget | null {
  const [budget, setBudget] = useState<Budget | null>(null);
  const byBudget = state.kind === 'paused' && state.reason === 'budget';
  useEffect(() => {
    if (!byBudget) return undefined;
    let current = true;
    source.settings().then(
      (settings) => {
        if (current)
          setBudget({
            spent: settings.runtime_config.spent_budget_usd,
            budget: settings.runtime_config.daily_budget_usd,
          });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [byBudget, version, source]);
  return byBudget ? budget : null;
}

function pausedReason(
  state: Extract<RuntimeState, { kind: 'paused' }>,
  budget: Budget | null,
  t: Translate,
): string {
  if (state.reason === 'person') return t('runtimeBar.pausedByPerson');
  if (state.reason === 'other') return state.text;
  if (!budget || budget.budget === null) return t('runtimeBar.budgetExhausted');
  const tag = t('locale.current');
  // Money keeps its two decimals ("1.50 / 1.00 USD"), in the language's own number format.
  return t('runtimeBar.budgetReason')
    .replace('{spent}', () => moneyText(cents(budget.spent), tag))
    .replace('{budget}', () => moneyText(cents(budget.budget ?? 0), tag));
}

export interface RuntimeControlProps {
  runtime: RuntimeInfo | undefined;
  /** Changes when the runtime settings change, so the budget figures are read again. */
  version: unknown;
  run: RunAction;
  pendingAction: string | null;
  t: Translate;
  source?: RuntimeApi;
}

/** The runtime badge (alive, paused and why, stopped) with Pause or Resume beside it. */
export function RuntimeControl({
  runtime,
  version,
  run,
  pendingAction,
  t,
  source = defaultApi,
}: RuntimeControlProps) {
  const state = runtimeState(runtime);
  const budget = useBudget(state, version, source);
  const paused = state.kind === 'paused';
  const action = paused ? 'resume' : 'pause';
  const key = actionKey('runtime', 'runtime', action);
  const tone = state.kind === 'alive' ? 'ok' : 'warn';
  return (
    <div class="runtime-control" data-testid="runtime-control">
      <span class={`runtime-pill ${tone}`} data-testid="runtime-pill" data-state={state.kind}>
        <b>{t(`runtimeBar.${state.kind}`)}</b>
        {paused && <span data-testid="runtime-reason">{pausedReason(state, budget, t)}</span>}
      </span>
      <ActionButton
        className={paused ? 'primary' : undefined}
        loading={pendingAction === key}
        disabled={pendingAction === key}
        onClick={() => void run(() => source.runtimeAction(action), key)}
        testId="runtime-toggle"
      >
        {paused ? <Play size={15} aria-hidden="true" /> : <Pause size={15} aria-hidden="true" />}
        {t(paused ? 'runtimeBar.resume' : 'runtimeBar.pause')}
      </ActionButton>
    </div>
  );
}
