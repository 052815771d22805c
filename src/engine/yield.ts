/** Lets the service's loop serve what is waiting (requests, ended processes) before going on. */
export function yieldToLoop(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}
