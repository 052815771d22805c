/** How deep an adapter's answer may nest; deeper values would overflow the stack of whoever walks them. */
export const MAX_RESULT_DEPTH = 64;

export const TOO_DEEP = 'result nested too deeply';

/** Whether a parsed value nests deeper than `limit`, found without recursion. */
export function nestsDeeperThan(value: unknown, limit = MAX_RESULT_DEPTH): boolean {
  const stack: Array<[unknown, number]> = [[value, 1]];
  while (stack.length > 0) {
    const [item, depth] = stack.pop()!;
    if (typeof item !== 'object' || item === null) continue;
    if (depth > limit) return true;
    for (const child of Object.values(item)) stack.push([child, depth + 1]);
  }
  return false;
}

/**
 * Parses an adapter's JSON (V8's parser itself does not recurse); a value nested deeper than the
 * limit is refused as such. Undefined when the text is no JSON.
 */
export function parseAnswer(text: string): { value: unknown } | { refused: string } | undefined {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  return nestsDeeperThan(value) ? { refused: TOO_DEEP } : { value };
}
