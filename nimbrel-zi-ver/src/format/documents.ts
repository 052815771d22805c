import type { MessageKey, Translate } from 'src/i18n';
import type { BrainPage, DocumentSummary, MemoryEntry, Snapshot } from '../model/types';
import { formatDateTime } from './dates';
import { sectionExcerpt } from './excerpts';
import { brainKindLabel, employeeLabel, entityLabel, memoryKindLabel, productLabel } from './labels';
import { asText, lastPathSegment, shortPath, shortTaskId } from './text';

/** The report titles the service writes in English, each with its file name ending where it has one. */
const REPORT_TITLES: readonly { title: string; key: MessageKey; file?: string }[] = [
  { title: 'Task Report', key: 'docTitle.taskReport' },
  { title: 'Nimbrel Daily Report', key: 'docTitle.dailyReport', file: 'daily-report.md' },
  { title: 'Nimbrel Weekly Report', key: 'docTitle.weeklyReport', file: 'weekly-report.md' },
  { title: 'Nimbrel Monthly Report', key: 'docTitle.monthlyReport', file: 'monthly-report.md' },
];

/** The report section headings the service writes, each shown as a heading word of the locale. */
const REPORT_SECTIONS = {
  summary: 'reportSection.summary',
  output: 'reportSection.output',
  evidence: 'reportSection.evidence',
  risks: 'reportSection.risks',
  next_steps: 'reportSection.nextSteps',
  files: 'reportSection.files',
} as const satisfies Record<string, MessageKey>;

/** The labels of the lines a task report opens with ("- Task: task-7"). */
const REPORT_LABELS = {
  Task: 'reportLabel.task',
  Title: 'reportLabel.title',
  Employee: 'reportLabel.employee',
  Attempt: 'reportLabel.attempt',
} as const satisfies Record<string, MessageKey>;

/** Titles that the service writes in English, shown with the catalog's texts. */
export function docTitle(
  title: string | null | undefined,
  path: string | null | undefined,
  t: Translate,
): string {
  const text = asText(title);
  const lower = text.toLowerCase();
  const file = asText(path);
  if (lower === 'brain context pack' || text === '大脑上下文包' || text === 'ブレインコンテキストパック') {
    return t('brain.contextPacks');
  }
  const report = REPORT_TITLES.find(
    (candidate) =>
      lower === candidate.title.toLowerCase() ||
      (candidate.file !== undefined && file.endsWith(candidate.file)),
  );
  return report ? t(report.key) : text;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Built once: the patterns are the same for every text, only the replacements follow the locale.
const TITLE_LINES = REPORT_TITLES.map(
  ({ title, key }) => [new RegExp(`^(#\\s+)${escapeRegExp(title)}\\s*$`, 'i'), key] as const,
);
const SECTION_LINE = new RegExp(`^(#{2,4}\\s+)(${Object.keys(REPORT_SECTIONS).join('|')})\\b(.*)$`, 'i');
const LABEL_LINE = new RegExp(`^(\\s*[-*]\\s+)(${Object.keys(REPORT_LABELS).join('|')}):(?=\\s)`);
const REPORTED_LINE = /^reported:\s*/;
const REVIEW_LINE = /^Review the report and evidence\.\s*$/;

/**
 * One line of a report in the selected locale. Only the service's own framing is touched: a report
 * title or section heading, a known label at the start of a line, the "reported:" lead and the
 * closing review sentence when it stands alone. The words of the report's body stay as written.
 */
function localiseReportLine(line: string, t: Translate): string {
  const bare = line.replace(/\r$/, '');
  for (const [pattern, key] of TITLE_LINES) {
    const title = pattern.exec(bare);
    if (title) return `${title[1]}${t(key)}`;
  }
  const section = SECTION_LINE.exec(line);
  if (section) {
    const key = REPORT_SECTIONS[section[2].toLowerCase() as keyof typeof REPORT_SECTIONS];
    return `${section[1]}${t(key)}${section[3]}`;
  }
  const label = LABEL_LINE.exec(line);
  if (label) {
    const key = REPORT_LABELS[label[2] as keyof typeof REPORT_LABELS];
    return `${label[1]}${t(key)}${t('punctuation.colon').trimEnd()}${line.slice(label[0].length)}`;
  }
  if (REVIEW_LINE.test(bare)) return t('reportPhrase.reviewReport');
  return line.replace(REPORTED_LINE, () => t('reportPhrase.reported') + t('punctuation.colon'));
}

/** Shows the service's fixed English report framing in the selected locale, line by line. */
export function localiseReportText(text: string, t: Translate): string {
  return asText(text)
    .split('\n')
    .map((line) => localiseReportLine(line, t))
    .join('\n');
}

// The service heads a user's correction on a knowledge page with the moment it was sent, in UTC ISO form.
const CORRECTION_LINE = /^(##\s+Correction\s+\()([^)]+)(\)\s*)$/;

/** A whole document body: the same line rules as `localiseReportText`, and a correction's time as the app shows times. */
export function localiseReportMarkdown(text: string, t: Translate): string {
  return localiseReportText(text, t)
    .split('\n')
    .map((line) => {
      const correction = CORRECTION_LINE.exec(line.replace(/\r$/, ''));
      return correction ? `${correction[1]}${formatDateTime(correction[2], t)}${correction[3]}` : line;
    })
    .join('\n');
}

export function reportCardTitle(document: DocumentSummary, t: Translate): string {
  const title = docTitle(document.title, document.path, t);
  if (title === t('docTitle.taskReport') && document.task_id)
    return `${title} ${shortTaskId(document.task_id)}`;
  return title;
}

export function reportCardExcerpt(document: DocumentSummary, t: Translate): string {
  const excerpt = sectionExcerpt(localiseReportText(document.excerpt, t), [
    '摘要',
    '总结',
    '输出',
    'Summary',
    'What Changed',
    'Durable Takeaway',
  ]);
  return excerpt || shortPath(document.path);
}

/** Memory entries grouped by task (or path), newest first. */
export interface MemoryGroup extends MemoryEntry {
  key: string;
  kinds: string[];
  entityIds: string[];
}

export function groupMemory(entries: readonly MemoryEntry[]): MemoryGroup[] {
  const groups = new Map<string, MemoryGroup>();
  for (const entry of entries) {
    const key = entry.task_id || entry.path;
    const kind = entry.kind || 'other';
    const group = groups.get(key);
    if (!group) {
      groups.set(key, { ...entry, key, kinds: [kind], entityIds: entry.entity_id ? [entry.entity_id] : [] });
      continue;
    }
    if (!group.kinds.includes(kind)) group.kinds.push(kind);
    if (entry.entity_id && !group.entityIds.includes(entry.entity_id)) group.entityIds.push(entry.entity_id);
    if (asText(entry.updated_at) > asText(group.updated_at)) {
      group.path = entry.path;
      group.title = entry.title;
      group.excerpt = entry.excerpt;
      group.updated_at = entry.updated_at;
      group.kind = entry.kind;
      group.entity_id = entry.entity_id;
    }
  }
  return [...groups.values()].sort((a, b) => {
    const left = asText(a.updated_at);
    const right = asText(b.updated_at);
    return left === right ? 0 : left < right ? 1 : -1;
  });
}

export function memoryCardTitle(group: MemoryGroup, snapshot: Snapshot, t: Translate): string {
  const title = docTitle(asText(group.title).replace(/^Task Memory:\s*/i, ''), group.path, t);
  if (title !== '' && title !== t('docTitle.taskReport')) return title;
  const entities = group.entityIds.map((id) => entityLabel(snapshot, id, t)).join(' / ');
  if (entities !== '') return entities;
  return group.task_id ? shortTaskId(group.task_id) : shortPath(group.path);
}

export function memoryCardExcerpt(group: MemoryGroup, t: Translate): string {
  const excerpt = sectionExcerpt(localiseReportText(group.excerpt, t), [
    'What Changed',
    'Why It Matters',
    'Report Excerpt',
    '摘要',
    '总结',
  ]);
  if (excerpt !== '') return excerpt;
  const kinds = group.kinds.map((kind) => memoryKindLabel(kind, t)).join(' / ');
  return kinds || shortPath(group.path);
}

export function brainPageTitle(page: BrainPage, snapshot: Snapshot, t: Translate): string {
  if (page.title && page.title !== lastPathSegment(page.path)) return page.title;
  const kind = brainKindLabel(page.kind, t);
  if (page.product_id) return `${productLabel(snapshot, page.product_id, t)} ${kind}`;
  if (page.employee_id) return `${employeeLabel(snapshot, page.employee_id, t)} ${kind}`;
  return kind;
}

export function brainPageExcerpt(page: BrainPage): string {
  return sectionExcerpt(page.excerpt, [
    'Durable Takeaway',
    '核心结论',
    '长期知识',
    'Reusable Execution Pattern',
    'Priority Theme Map',
    'Risk Boundaries',
    '摘要',
  ]);
}
