/** Excerpts of Markdown documents for cards. */

const METADATA_KEYS = [
  'kind',
  'task_id',
  'generated_at',
  'created_at',
  'updated_at',
  'source_refs',
  'page_id',
  'status',
  'schema_version',
  'product_id',
  'employee_id',
  'confidence',
  'max_total_chars',
  'total_chars',
];
const METADATA_LINE = new RegExp(`^(?:${METADATA_KEYS.join('|')}):.*$`, 'gim');

/** Removes front matter, metadata lines and the runtime's boilerplate lines; collapses blank lines. */
export function stripMetadata(text: string): string {
  return (text ?? '')
    .replace(/^---[\s\S]*?---\s*/m, '')
    .replace(METADATA_LINE, '')
    .replace(/^Task Memory:[ \t]*/gim, '')
    .replace(/^This memory preserves runtime context.*$/gim, '')
    .replace(/^Review report evidence before creating follow-up tasks\.$/gim, '')
    .replace(/(?:\r?\n){2,}/g, '\n')
    .trim();
}

const EXCERPT_LIMIT = 220;

/** A line of Markdown as the words it shows: heading, quote and emphasis marks, code ticks and link targets dropped. */
export function markdownLineText(line: string): string {
  return line
    .replace(/^\s{0,3}#{1,6}\s+/, '')
    .replace(/^\s*>\s?/, '')
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]+)\]\([^)]*\)/g, '$1')
    .replace(/(\*\*|__)(?=\S)([\s\S]*?\S)\1/g, '$2')
    .replace(/(^|[\s(])\*(?=\S)([^*]*?\S)\*(?=[\s).,;:!?]|$)/g, '$1$2')
    .replace(/`+([^`]*)`+/g, '$1')
    .replace(/^[-:| ]+$/, '')
    .replace(/^\|(.*)\|$/, (_, cells: string) =>
      cells
        .split('|')
        .map((cell) => cell.trim())
        .join(' · '),
    );
}

/** One line of running text from Markdown: list markers and label lines dropped, at most 220 characters. */
export function flattenExcerpt(text: string): string {
  const lines = (text ?? '')
    .split(/\r?\n/)
    .map((line) =>
      markdownLineText(line.replace(/^\s*[-*+]\s+(?:\[[ xX]\]\s+)?/, '').replace(/^\s*\d+\.\s+/, '')).trim(),
    )
    .filter((line) => line !== '' && !/^[A-Za-z_ -]+:$/.test(line));
  const flat = lines.join(' ').replace(/\s+/g, ' ').trim();
  if (flat.length <= EXCERPT_LIMIT) return flat;
  return `${flat.slice(0, EXCERPT_LIMIT).replace(/[，,。.;；:：\s]+$/, '')}...`;
}

interface Section {
  heading: string;
  lines: string[];
}

function splitSections(text: string): Section[] {
  const sections: Section[] = [];
  let current: Section = { heading: '', lines: [] };
  for (const line of text.split(/\r?\n/)) {
    const heading = /^#{1,4}\s+(\S.*)$/.exec(line);
    if (heading) {
      if (current.heading || current.lines.length > 0) sections.push(current);
      current = { heading: heading[1].trim(), lines: [] };
    } else {
      current.lines.push(line);
    }
  }
  if (current.heading || current.lines.length > 0) sections.push(current);
  return sections;
}

/** The flattened body of the first preferred section that has text, else the whole text flattened. */
export function sectionExcerpt(text: string, preferredHeadings: readonly string[]): string {
  const stripped = stripMetadata(text);
  if (stripped === '') return '';
  const sections = splitSections(stripped);
  for (const preferred of preferredHeadings) {
    const wanted = preferred.toLowerCase();
    const section = sections.find((candidate) => candidate.heading.toLowerCase() === wanted);
    if (!section) continue;
    const excerpt = flattenExcerpt(section.lines.join('\n').trim());
    if (excerpt !== '') return excerpt;
  }
  return flattenExcerpt(stripped);
}
