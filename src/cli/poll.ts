import { setTimeout as sleep } from 'node:timers/promises';

/** Checks `condition` every 50 ms until it holds (true) or `timeoutMs` has passed (false). */
export async function pollUntil(condition: () => boolean | Promise<boolean>, timeoutMs: number): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() >= deadline) return false;
    await sleep(50);
  }
  return true;
}
