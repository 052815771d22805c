/** Reading titles, front matter and excerpts out of the Markdown documents in the HQ. */

export interface ParsedMarkdown {
  meta: Record<string, string>;
  body: string;
  title: string | null;
}

const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n---\r?\n?/;

export function parseMarkdown(source: string): ParsedMarkdown {
  const meta: Record<string, string> = {};
  let body = source.replace(/^\uFEFF/, '');
  const match = FRONT_MATTER.exec(body);
  if (match) {
    for (const line of match[1].split(/\r?\n/)) {
      const pair = /^([A-Za-z0-9_-]+)\s*:\s*(.*)$/.exec(line);
      if (pair) meta[pair[1]] = pair[2].trim().replace(/^["']|["']$/g, '');
    }
    body = body.slice(match[0].length);
  }
  const heading = /^#\s+(.+?)\s*#*\s*$/m.exec(body);
  const title = meta.title || (heading ? heading[1].trim() : null);
  return { meta, body, title };
}

/** The first paragraphs after the title, as Markdown, at most `max` characters. */
export function excerptOf(body: string, max = 400): string {
  const lines = body.split(/\r?\n/);
  const start = lines.findIndex((line) => /^#\s+/.test(line));
  const rest = (start >= 0 ? lines.slice(start + 1) : lines).join('\n').trim();
  if (rest.length <= max) return rest;
  return `${rest.slice(0, max).trimEnd()}…`;
}

/** Replaces (or adds) one front-matter key, keeping the rest of the document as it was. */
export function setFrontMatter(source: string, key: string, value: string): string {
  const match = FRONT_MATTER.exec(source);
  const line = `${key}: ${value}`;
  if (!match) return `---\n${line}\n---\n${source}`;
  const lines = match[1].split(/\r?\n/).filter((entry) => !entry.startsWith(`${key}:`));
  lines.push(line);
  return `---\n${lines.join('\n')}\n---\n${source.slice(match[0].length)}`;
}
