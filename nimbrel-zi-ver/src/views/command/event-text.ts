import { knownText, translateKey, type MessageKey, type Translate } from 'src/i18n';
import { countText } from 'src/i18n/plural';
import { localiseReportText } from '../../format/documents';
import { lastPathSegment } from '../../format/text';
import { employeeLabel } from '../../format/labels';
import type { Snapshot, WorkspaceEvent } from '../../model/types';

/** Titles of the records the feed names, by id: tasks, schedules, employees and products. */
export type EntityTitles = ReadonlyMap<string, string>;

const NO_TITLES: EntityTitles = new Map();

/** The titles the feed shows in place of record ids, from the snapshot. */
export function entityTitles(
  snapshot: Pick<Snapshot, 'tasks' | 'schedules' | 'employees' | 'products'>,
  t: Translate,
): EntityTitles {
  const titles = new Map<string, string>();
  for (const task of snapshot.tasks) if (task.title) titles.set(task.id, task.title);
  for (const schedule of snapshot.schedules) if (schedule.name) titles.set(schedule.id, schedule.name);
  for (const employee of snapshot.employees) titles.set(employee.id, employeeLabel(snapshot, employee.id, t));
  for (const product of snapshot.products) if (product.name) titles.set(product.id, product.name);
  return titles;
}

/** An event type's label: its own catalog text, else the entity and the verb of its first two parts. */
export function eventTypeLabel(type: string, t: Translate): string {
  const own = knownText(t, `eventType.${type}`);
  if (own !== undefined) return own;
  const [entity, verb] = type.split('.');
  const entityText = entity ? translateKey(t, `entity.${entity}`) : t('events.entity');
  if (verb === undefined) return entityText;
  return entityText + t('punctuation.colon') + translateKey(t, `eventVerb.${verb}`).trim();
}

interface Parts {
  entity: string;
  /** The event's record by its title when known, else by its id. */
  id: string;
  /** A record named in the summary, by its title when known. */
  named: (id: string) => string;
  colon: string;
  match: RegExpMatchArray;
  event: WorkspaceEvent;
}

const BOOTSTRAP_RESULTS: Readonly<Record<string, MessageKey>> = {
  ok: 'eventSummary.toolBootstrap.ok',
  'attention required': 'eventSummary.toolBootstrap.attention',
};

function actionLabel(event: WorkspaceEvent, t: Translate): string {
  const type = event.type ?? '';
  return type.startsWith('confirmation.') ? t('entity.confirmation') : eventTypeLabel(type, t);
}

/** A document named in an event, by its file name: the feed never shows HQ paths. */
function documentName(path: string): string {
  return lastPathSegment(path).replace(/\.md$/, '');
}

/** The service's event sentences, each with the text shown for it; the first match wins. */
const PATTERNS: readonly [RegExp, (parts: Parts, t: Translate) => string][] = [
  [/^ZI Ver static assets installed$/, (_, t) => t('eventSummary.webInstalled')],
  [
    /^Tool bootstrap completed: (.+)$/,
    ({ colon, match }, t) => {
      const result = BOOTSTRAP_RESULTS[match[1]];
      return t('eventSummary.toolBootstrap') + colon + (result ? t(result) : match[1]);
    },
  ],
  [/^Tool audit completed:/, (_, t) => t('eventSummary.toolAuditCompleted')],
  [/^Local deployment prepared:/, (_, t) => t('eventSummary.localDeployPrepared')],
  [/^Third-party tool vendor layout initialized$/, (_, t) => t('eventSummary.toolLayout')],
  [/^Tool deployment script written$/, (_, t) => t('eventSummary.toolScript')],
  [/^Tool install command executed: .+$/, ({ colon, id }, t) => t('eventSummary.toolInstall') + colon + id],
  [
    /^Task \S+ moved to ([a-z-]+)$/,
    ({ colon, id, match }, t) =>
      t('eventSummary.taskMoved') + id + colon + (knownText(t, `status.${match[1]}`) ?? match[1]),
  ],
  [/^Task \S+ started$/, ({ id }, t) => t('eventSummary.taskStarted') + id],
  [
    /^Schedule \S+ created task (\S+)$/,
    ({ match, named }, t) => t('eventSummary.scheduleCreated') + named(match[1]),
  ],
  [/^Confirmation required/, ({ id }, t) => t('eventSummary.confirmationRequired') + id],
  [/^CEO Agent failed to generate a valid spec patch\.$/, (_, t) => t('eventSummary.specFailed')],
  // The quoted title is the one at filing time; the event's own title stands in for it.
  [
    /^CEO Agent failed to generate a valid spec patch(?: for "[\s\S]*")?: ([\s\S]+)$/,
    ({ colon, id, match }, t) => t('feed.specFailedFor') + id + colon + match[1],
  ],
  [
    /^CEO Agent failed to revise the spec of "[\s\S]*": ([\s\S]+)$/,
    ({ colon, id, match }, t) => t('feed.reviseFailed') + id + colon + match[1],
  ],
  [/^CEO Agent is writing the spec of "[\s\S]*"$/, ({ id }, t) => t('feed.specRequested') + id],
  [
    /^Task "[\s\S]*" stopped by (.+)$/,
    ({ colon, id, match }, t) => t('feed.taskStopped') + id + colon + match[1],
  ],
  [/^Task (\S+) queued to run again$/, ({ match, named }, t) => t('feed.taskRunAgain') + named(match[1])],
  [/^Context pack written for (\S+)$/, ({ match, named }, t) => t('feed.contextPack') + named(match[1])],
  [
    /^Memory written for (\S+): (\d+) entr(?:y|ies)$/,
    ({ colon, match, named }, t) =>
      t('feed.memoryWritten') + named(match[1]) + colon + countText(t, 'feed.entries', Number(match[2])),
  ],
  [
    /^Brain updated: (\d+) pages?$/,
    ({ match }, t) => t('feed.brainUpdated') + countText(t, 'feed.pages', Number(match[1])),
  ],
  [/^Brain update failed$/, (_, t) => t('feed.brainUpdateFailed')],
  [/^Brain checked$/, (_, t) => t('feed.brainChecked')],
  [/^Updated runtime settings$/, (_, t) => t('feed.runtimeSettings')],
  // Documents the engine wrote before the feed was quieted, named by file rather than by HQ path.
  [/^Created company \S+\/(\S+)$/, ({ match }, t) => t('feed.documentWritten') + documentName(match[1])],
  [/^Updated company \S+\/(\S+)$/, ({ match }, t) => t('feed.documentUpdated') + documentName(match[1])],
  [/^Updated company brain$/, ({ event }, t) => eventTypeLabel(event.type ?? '', t)],
  [
    /^Rejected brain\.patch for (\S+)$/,
    ({ colon, event, match }, t) => eventTypeLabel(event.type ?? '', t) + colon + documentName(match[1]),
  ],
  ...(['created', 'updated', 'archived'] as const).map(
    (verb): [RegExp, (parts: Parts, t: Translate) => string] => [
      new RegExp(`^${verb[0].toUpperCase()}${verb.slice(1)} [A-Za-z0-9_-]+ .+$`),
      ({ entity, id }, t) => `${t(`eventVerb.${verb}`)}${entity} ${id}`,
    ],
  ),
  ...(['approved', 'rejected'] as const).map((verb): [RegExp, (parts: Parts, t: Translate) => string] => [
    // The decision names the task it was about, which is what the person recognises; a confirmation's
    // event carries that task's title as its own.
    new RegExp(`^${verb[0].toUpperCase()}${verb.slice(1)} [A-Za-z0-9_.]+ for (.+)$`),
    ({ event, match, named }, t) =>
      `${t(`eventVerb.${verb}`)}${actionLabel(event, t)} ${event.entity_title || named(match[1])}`,
  ]),
  [
    /^Runtime paused(: .*)?$/,
    ({ colon, event }, t) => {
      const summary = event.summary ?? '';
      const at = summary.indexOf(':');
      const reason = summary.slice(at + 1).trim();
      // The budget's own pause reason is the service's text; a person's reason is shown as typed.
      const shown = reason === 'budget exhausted' ? t('runtimeBar.budgetExhausted') : reason;
      return t('eventSummary.runtimePaused') + (at < 0 ? '' : colon + shown);
    },
  ],
  [/^Runtime resumed$/, (_, t) => t('eventSummary.runtimeResumed')],
];

/**
 * An event's sentence in the current language. Records appear by title: the one the event carries, else
 * the one the snapshot knows, else their id.
 */
export function eventSummaryText(event: WorkspaceEvent, t: Translate, titles = NO_TITLES): string {
  const entity = event.entity_type ? translateKey(t, `entity.${event.entity_type}`) : t('events.entity');
  const named = (id: string) =>
    (id === event.entity_id ? event.entity_title : undefined) || titles.get(id) || id;
  const id = event.entity_id ? named(event.entity_id) : t('events.unknownEntity');
  const summary = event.summary;
  if (!summary) return `${entity}/${id}`;
  for (const [pattern, text] of PATTERNS) {
    const match = summary.match(pattern);
    if (match) return text({ entity, id, named, colon: t('punctuation.colon'), match, event }, t);
  }
  return localiseReportText(summary, t);
}

/** The lower-cased text an event filter searches: raw fields, the type's label and the shown sentence. */
export function eventSearchText(event: WorkspaceEvent, t: Translate, titles = NO_TITLES): string {
  return [
    event.type ?? '',
    event.entity_type ?? '',
    event.entity_id ?? '',
    event.summary ?? '',
    event.type ? eventTypeLabel(event.type, t) : '',
    eventSummaryText(event, t, titles),
  ]
    .join(' ')
    .toLowerCase();
}
