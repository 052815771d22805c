/**
 * The built-in spec writer: turns the free text of an idea into a task
 * spec without calling out to an AI employee. It is deliberately
 * plain: the idea's own sentences and bullet points become the scope, and
 * each scope item gets a checkable acceptance criterion.
 */

export interface SpecInput {
  description: string;
  productName?: string | null;
  attachments?: string[];
  uploads?: string[];
}

export interface WrittenSpec {
  title: string;
  goal: string;
  context: string;
  scope: string[];
  out_of_scope: string[];
  acceptance_criteria: string[];
  required_evidence: string[];
  requested_actions: string[];
}

const MAX_ITEMS = 8;
const BULLET = /^\s*(?:[-*+•]|\d+[.)])\s+/;

function clean(line: string): string {
  return line
    .replace(BULLET, '')
    .replace(/^#+\s*/, '')
    .replace(/\s+/g, ' ')
    .trim();
}

function clip(value: string, max: number): string {
  return value.length <= max ? value : `${value.slice(0, max - 1).trimEnd()}…`;
}

function sentences(value: string): string[] {
  return value
    .split(/(?<=[.!?。！？])\s+|\n+/)
    .map(clean)
    .filter((item) => item.length > 0);
}

const TITLE_CHARS = 80;
/** Inline markup that must come in pairs: a title cut between the two would show broken. */
const PAIRED_MARKS = ['`', '**', '__', '~~'];

/** Drops a trailing mark whose partner the cut left behind, with what follows it. */
function closeMarkup(text: string): string {
  let result = text;
  for (const mark of PAIRED_MARKS) {
    if (result.split(mark).length % 2 === 0) result = result.slice(0, result.lastIndexOf(mark));
  }
  const opened = result.lastIndexOf('[');
  if (opened > result.lastIndexOf(']')) result = result.slice(0, opened);
  return result.trimEnd().replace(/[\s,;:(\-–—]+$/, '');
}

/** `text` within `max` characters, cut at a word boundary (or inside a word only when it has none). */
function clipAtWord(text: string, max: number): string {
  if (text.length <= max) return text;
  const room = text.slice(0, max - 1);
  const space = room.search(/\s\S*$/);
  const cut = closeMarkup(space > max / 3 ? room.slice(0, space) : room);
  return `${cut || room.trimEnd()}…`;
}

/** A short title from the first meaningful line of an idea. */
export function titleFromIdea(description: string): string {
  const first = description
    .split('\n')
    .map(clean)
    .find((line) => line.length > 0);
  if (!first) return 'Untitled idea';
  const sentence = sentences(first)[0] ?? first;
  return clipAtWord(sentence.replace(/[.!?。！？]+$/, ''), TITLE_CHARS);
}

/** Every request the idea makes: its sentences and bullet points, the first (the main one) first. */
function requests(description: string): string[] {
  const items = sentences(description).map((item) => clip(item.replace(/[.;:]+$/, ''), 200));
  return [...new Set(items)].filter(Boolean);
}

function scopeItems(description: string): string[] {
  const lines = description.split('\n');
  const bullets = lines
    .filter((line) => BULLET.test(line))
    .map(clean)
    .filter(Boolean);
  const items = bullets.length > 0 ? bullets : sentences(description).slice(1);
  const unique = [...new Set(items.map((item) => clip(item.replace(/[.;]+$/, ''), 200)))];
  return unique.slice(0, MAX_ITEMS);
}

export function writeSpec(input: SpecInput): WrittenSpec {
  const description = input.description.trim();
  const title = titleFromIdea(description);
  const firstSentence = sentences(description)[0] ?? title;
  const goal = clip(firstSentence.replace(/[.;]+$/, ''), 300) + '.';
  const scope = scopeItems(description);
  if (scope.length === 0) scope.push(clip(firstSentence.replace(/[.;]+$/, ''), 200));

  const contextParts = [description];
  if (input.productName) contextParts.push(`Product: ${input.productName}.`);
  const references = [...(input.attachments ?? []), ...(input.uploads ?? [])];
  if (references.length > 0) contextParts.push(`Reference material: ${references.join(', ')}.`);

  const acceptance = scope.map((item) => `${item} is done and can be checked by a reviewer.`);
  acceptance.push('The report explains what was delivered and how it was verified.');

  const evidence = ['A task report under reports/ with the outcome and next steps.'];
  evidence.push('The commands run, files changed or sources consulted, with their results.');
  if (references.length > 0) evidence.push('Which reference material was used and where.');

  const actions = ['Read the idea and any reference material.'];
  actions.push(...requests(description).map((item) => `Carry out: ${item}.`));
  actions.push('Write the report with evidence and hand it back for review.');

  return {
    title,
    goal,
    context: contextParts.join('\n\n'),
    scope,
    out_of_scope: ['Work not described in the idea without asking first.'],
    acceptance_criteria: acceptance,
    required_evidence: evidence,
    requested_actions: actions,
  };
}
