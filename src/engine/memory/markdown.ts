/** Small pieces for writing the engine's Markdown: front matter, bullet lists, one-line texts. */

/** Front matter with one `key: value` per line; values are kept on one line. */
export function frontMatter(fields: Record<string, string | number | null | undefined>): string {
  const lines = Object.entries(fields)
    .filter(([, value]) => value !== null && value !== undefined && value !== '')
    .map(([key, value]) => `${key}: ${oneLine(String(value))}`);
  return `---\n${lines.join('\n')}\n---\n`;
}

export function oneLine(text: string, max = 300): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length <= max ? flat : `${flat.slice(0, max - 1).trimEnd()}…`;
}

export function bullets(items: readonly string[], empty = '- none'): string {
  const kept = items.map((item) => oneLine(item, 500)).filter((item) => item !== '');
  return kept.length === 0 ? empty : kept.map((item) => `- ${item}`).join('\n');
}

/** A heading and its text, or nothing when there is no text. */
export function section(heading: string, body: string): string {
  return body.trim() === '' ? '' : `## ${heading}\n\n${body.trim()}\n\n`;
}
