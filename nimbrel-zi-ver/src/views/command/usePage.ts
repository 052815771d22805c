import { useState } from 'preact/hooks';
import { paginate } from '../../format/text';
import { PAGE_SIZE } from '../../model/enums';

/** A page of a list whose page number falls back to the last page when the list shrinks. */
export function usePage<T>(items: readonly T[], resetKey?: unknown) {
  const [state, setState] = useState({ page: 1, resetKey });
  const requested = state.resetKey === resetKey ? state.page : 1;
  const shown = paginate(items, requested, PAGE_SIZE);
  if (shown.page !== state.page || state.resetKey !== resetKey) setState({ page: shown.page, resetKey });
  return { ...shown, setPage: (page: number) => setState({ page, resetKey }) };
}
