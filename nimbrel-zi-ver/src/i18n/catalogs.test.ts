import { describe, expect, it } from 'vitest';
import { en } from './en';
import { ja } from './ja';
import { zhCN } from './zh-CN';

// Every key of the UI in catalog order: each group's names, to be prefixed with the group and a dot.
const KEY_GROUPS: Readonly<Record<string, string>> = {
  app: 'brand eyebrow locale localeLabel refresh runtimeAlive runtimeIdle connecting loading',
  desktop: 'menu openHq openLog restart',
  nav: 'command board employees products reports memory settings events help',
  metric: 'running assigned tasks employees products reports confirmations schedules',
  runtime: 'title noPid killSwitch enabled disabled noReason alwaysOn once pause resume',
  command: 'activity activityEyebrow',
  confirm: 'title approve reject rejectReason empty na',
  board: `
    search newIdea emptyIdeaLane noProduct report noReport try pendingConfirmation total visible
    clearFilters moreTasks scrollLeft scrollRight`,
  task: 'selectTitle selectDetail close closeEditor editFields create edit',
  idea: `
    create subtitle placeholder routing productHelp preferredAssignee autoAssignee assigneeHelp modeSpec
    modeDraft specHelp scheduleHelp attachmentsTitle reviewTitle reviewMode reviewSchedule
    referenceCount autoGenerateSpec addFiles addDirectory attachmentsHelp removeAttachment`,
  employees: 'title new system pause resume archive edit create editTitle customRole',
  products: 'title new pause resume archive edit create editTitle selectDirectory selecting',
  settings: `
    loading runtime adapters capacity version maxParallel defaultTimeout defaultAttempts
    scheduleInterval heartbeatInterval staleHeartbeat dailyBudget spentBudget capacityWarning
    runtimeRules ruleGlobal ruleEmployee ruleHeartbeat enabledAdapters addAdapters adapterDetail check
    add command args capabilities healthcheck writablePaths contractMissing registered ready missing checkPassed
    checkFailed capabilityCount activeEmployees capabilityCount.one activeEmployees.one noAdapters enable disable archive customAdapter
    customAdapterHint adapterId healthcheckCommand healthcheckArgs inputMode outputMode saveDisabled`,
  help: `
    workflowTitle executorLegend stateTitle stateHint orgTitle matrixTitle example dynamicHint
    work.idea.title work.idea.detail work.spec.title work.spec.detail work.assign.title
    work.assign.detail work.execute.title work.execute.detail work.memory.title work.memory.detail
    work.report.title work.report.detail org.ceo org.chief org.research org.signal org.product org.spec
    org.dev org.build org.memory org.context matrix.tool.name matrix.tool.owner matrix.tool.cadence
    matrix.content.name matrix.content.owner matrix.content.cadence matrix.research.name
    matrix.research.owner matrix.research.cadence matrix.automation.name matrix.automation.owner
    matrix.automation.cadence`,
  docs: 'empty open detail close download downloading downloaded downloadFailed outputs',
  memory: 'title tabMemory tabBrain search kind entity related empty emptyDetail open openDetail',
  brain: `
    title pages patches contextPacks context openContextPack markObsolete correct correctionPrompt
    source sources empty noContextPacks noPatches`,
  brainKind: `
    brain_index brain_log brain_schema company_brain product_brain employee_brain workflow_brain
    failure_lessons`,
  memoryKind: 'ceo-brief product-context employee-context decisions-summary failure-lessons other',
  docTitle: 'taskReport dailyReport weeklyReport monthlyReport',
  reportSection: 'summary output evidence risks nextSteps files',
  reportPhrase: 'reported commandOutput commandEvidence reviewReport',
  promptTemplate: 'productManager developer productResearcher',
  events: 'title filter empty raw entity unknownEntity',
  entity:
    'task employee product department workflow adapter model tool web runtime confirmation company schedule',
  eventVerb: 'created updated archived approved rejected',
  eventType: `
    web.install task.created task.updated task.run_started task.run_finished task.confirmation_required
    task.spec_failed task.failed task.blocked task.archived task.run_again schedule.task_created schedule.created schedule.updated schedule.archived confirmation.approved
    confirmation.rejected runtime.paused runtime.resumed runtime.started runtime.stopped runtime.updated deploy.local
    department.created department.updated department.archived employee.created employee.updated
    employee.archived product.created product.updated product.archived workflow.created workflow.updated
    workflow.archived model.created model.updated model.archived tool.created tool.updated tool.archived
    tool.audit tool.install tool.bootstrap tool.script tool.layout tool.wire_local adapter.created
    adapter.updated adapter.archived adapter.health_changed adapter.retry action.safety_checked
    memory.appended memory.events_synced brain.context_pack.created brain.patch.created
    brain.patch.applied brain.patch_failed brain.patch.rejected brain.lint.completed
    brain.consolidate.started brain.consolidate.completed brain.consolidate_failed
    brain.knowledge.marked_obsolete brain.knowledge.corrected report.daily report.weekly report.monthly`,
  eventSummary: `
    webInstalled runtimePaused runtimeResumed localDeployPrepared toolAuditCompleted toolLayout
    toolScript toolBootstrap toolBootstrap.ok toolBootstrap.attention toolInstall taskMoved taskStarted
    scheduleCreated confirmationRequired specFailed`,
  form: 'save cancel required notANumber unavailable',
  filter: 'any',
  pagination: 'prev next page',
  punctuation: 'colon',
  employee: 'ceoAgent',
  field: `
    id title description idea attachments goal context product_id department_id assignee_employee_id
    reviewer_employee_id workflow_id scope out_of_scope acceptance_criteria required_evidence
    requested_actions blocked_reason failure_reason scheduled_at timeout_seconds max_attempts name
    display_name role role_template prompt adapter_id model_profile_id tools allowed_actions
    memory_profile max_concurrent_tasks heartbeat_interval working_hours status type stage
    owner_department_id owner_employee_id asset_uri delivery_uri roadmap metrics_json memory_namespace
    operator_employee_ids`,
  info: `
    assignee reviewer product workflow report attempts adapter model dept maxTasks owner operators asset
    tasks updated none`,
  roleTemplate: 'product-manager developer product-researcher',
  locale: 'current zh-CN ja en',
  action: 'spec assign run archive block cancel run_again',
  schedule: `
    enable card view id runId runIndex scheduledFor cadence cadence.once cadence.daily cadence.weekly
    cadence.monthly nextRun endAt timezone template templateVersion history noHistory lastReport
    specFailed edit`,
  status: `
    idea spec assigned running reported blocked failed cancelled archived active paused draft specifying
    spec_failed completed`,
  runtimeBar:
    'alive paused stopped budgetReason budgetExhausted pausedByPerson pause resume waitingForRuntime stillPaused',
  workers: 'cannotRun nobody openEmployees',
  failure: 'stderr',
  output: 'title empty attempt',
  feed: 'taskRunAgain contextPack memoryWritten entries entries.one brainUpdated pages pages.one brainUpdateFailed brainChecked documentWritten documentUpdated runtimeSettings',
  reportLabel: 'task title employee attempt',
  directory: 'pathLabel add noChooser',
  notice: 'dismiss',
  connect: 'retry retrying',
  serviceError:
    'ERR_VERSION_CONFLICT ERR_ACTION_REFUSED ERR_VALIDATION ERR_NOT_FOUND ERR_CONFLICT ERR_UNAUTHORIZED ERR_UNAVAILABLE ERR_PATH_REFUSED ERR_BODY_TOO_LARGE ERR_UPLOAD_LIMIT ERR_INTERNAL other unreachable',
  conflict: 'title kept otherFields theirs mine useTheirs keepMine',
  outputPanel: 'earlier loadEarlier newLines newLines.one ended',
  pausedNotice: 'byPerson',
  changes: `
    title loading readFailed branch base state aheadBehind aheadBehindValue state.none state.open state.merged state.discarded state.conflicts openAhead files noFiles truncated status.added status.modified status.deleted status.renamed lineCounts binaryFile binaryNote loadingDiff diffTruncated showDiff oldLine newLine lineText diffOf conflictsWith strategy strategy.merge strategy.squash merge requestChanges comment send askResolve resolveComment discard discardQuestion discardConfirm download history refusedConflict refusedDirty refusedOther cost setupCommand copyFiles`,
};

// The keys of watching and steering work, kept in their own module and spread at the catalog's end.
const WORK_OVERSIGHT_KEYS = `
  action.stop action.specAgain spec.failed spec.writing running.elapsed confirm.question confirm.changes
  confirm.noChanges confirm.field confirm.before confirm.after confirm.answer confirm.action.revise_spec
  confirm.unknownTask review.title review.empty review.markSeen schedules.title schedules.empty
  schedules.runNow schedules.edit feed.taskStopped feed.specFailedFor
  feed.specRequested feed.reviseFailed eventType.task.stopped eventType.task.spec_requested
  products.assetNotFolder help.start.title help.start.note help.start.adapter help.start.employee
  help.start.product help.start.idea help.start.review`;

const ENGLISH_KEYS = [
  ...Object.entries(KEY_GROUPS).flatMap(([group, names]) =>
    names
      .trim()
      .split(/\s+/)
      .map((name) => `${group}.${name}`),
  ),
  ...WORK_OVERSIGHT_KEYS.trim().split(/\s+/),
];

// Keys whose Chinese text is deliberately absent, so a Chinese UI shows English for them.
const LACKING_IN_CHINESE = [
  'app.brand',
  'runtime.title',
  'runtime.noPid',
  'runtime.killSwitch',
  'runtime.enabled',
  'runtime.disabled',
  'runtime.noReason',
  'board.report',
  'board.noReport',
  'board.try',
  'task.create',
  'punctuation.colon',
  'field.id',
  'field.type',
  'field.stage',
  'field.owner_department_id',
  'field.owner_employee_id',
  'field.delivery_uri',
  'field.roadmap',
  'field.metrics_json',
  'field.memory_namespace',
  // English alone tells one from many; Chinese and Japanese use one text for every count.
  'settings.capabilityCount.one',
  'settings.activeEmployees.one',
  'feed.entries.one',
  'feed.pages.one',
  'outputPanel.newLines.one',
];

const LACKING_IN_JAPANESE = [
  ...LACKING_IN_CHINESE,
  'runtime.alwaysOn',
  'runtime.once',
  'runtime.pause',
  'runtime.resume',
  'field.model_profile_id',
  'field.tools',
  'field.allowed_actions',
  'field.memory_profile',
  'field.heartbeat_interval',
  'field.working_hours',
];

const EVENT_VERB_KEYS = [
  'eventVerb.created',
  'eventVerb.updated',
  'eventVerb.archived',
  'eventVerb.approved',
  'eventVerb.rejected',
];

// Summaries that the event list continues directly with an id.
const LEAD_IN_SUMMARY_KEYS = [
  'eventSummary.taskMoved',
  'eventSummary.taskStarted',
  'eventSummary.scheduleCreated',
  'eventSummary.confirmationRequired',
  'feed.taskStopped',
  'feed.specFailedFor',
  'feed.specRequested',
  'feed.reviseFailed',
  'feed.taskRunAgain',
  'feed.contextPack',
  'feed.memoryWritten',
  'feed.brainUpdated',
  'feed.documentWritten',
  'feed.documentUpdated',
];

const PLACEHOLDERS: Readonly<Record<string, readonly string[]>> = {
  'outputPanel.earlier': ['kib'],
  'outputPanel.newLines': ['count'],
  'outputPanel.newLines.one': ['count'],
  'board.moreTasks': ['count'],
  'idea.referenceCount': ['count'],
  'settings.capabilityCount': ['count'],
  'settings.activeEmployees': ['count'],
  'settings.version': ['version'],
  'pagination.page': ['page', 'pageCount', 'total'],
  'settings.capabilityCount.one': ['count'],
  'settings.activeEmployees.one': ['count'],
  'runtimeBar.budgetReason': ['budget', 'spent'],
  'output.attempt': ['attempt'],
  'running.elapsed': ['time'],
  'feed.entries': ['count'],
  'feed.entries.one': ['count'],
  'feed.pages': ['count'],
  'feed.pages.one': ['count'],
  'changes.readFailed': ['reason'],
  'changes.aheadBehindValue': ['ahead', 'behind'],
  'changes.openAhead': ['count'],
  'changes.truncated': ['count'],
  'changes.lineCounts': ['additions', 'deletions'],
  'changes.diffOf': ['path'],
  'changes.conflictsWith': ['base'],
  'changes.merge': ['base'],
  'changes.askResolve': ['employee'],
  'changes.resolveComment': ['base', 'files'],
  'changes.discardQuestion': ['branch'],
  'changes.refusedConflict': ['base', 'files'],
  'changes.refusedDirty': ['path'],
  'changes.refusedOther': ['reason'],
};

// Product words that stay in Latin letters in every language.
const LATIN_WORDS = ['Nimbrel', 'HQ', 'ZI Ver', 'CEO', 'AI', 'Markdown', 'USD', 'Runtime', 'Adapter'];

const catalogs = [
  ['en', en],
  ['zh-CN', zhCN],
  ['ja', ja],
] as const;

const entries = (catalog: object): Array<[string, string]> => Object.entries(catalog);

const placeholdersOf = (text: string): string[] =>
  [...text.matchAll(/\{([^{}]*)\}/g)].map((match) => match[1] ?? '').sort();

describe('catalog keys', () => {
  it('holds every key in the English catalog, in catalog order', () => {
    expect(ENGLISH_KEYS).toHaveLength(654);
    expect(Object.keys(en)).toEqual(ENGLISH_KEYS);
  });

  it.each([
    ['zh-CN', zhCN, LACKING_IN_CHINESE, 628],
    ['ja', ja, LACKING_IN_JAPANESE, 618],
  ] as const)('holds in %s exactly the English keys less the ones it lacks', (_, catalog, lacking, size) => {
    const expected = ENGLISH_KEYS.filter((key) => !lacking.includes(key));
    expect(expected).toHaveLength(size);
    expect(Object.keys(catalog)).toEqual(expected);
  });
});

describe.each(catalogs)('the %s texts', (_, catalog) => {
  it('are never empty and never the key itself', () => {
    for (const [key, text] of entries(catalog)) {
      expect(text.trim(), key).not.toBe('');
      expect(text, key).not.toBe(key);
    }
  });

  it('carry exactly the placeholders their caller fills', () => {
    for (const [key, text] of entries(catalog)) {
      expect(placeholdersOf(text), key).toEqual([...(PLACEHOLDERS[key] ?? [])].sort());
    }
  });
});

describe('blanks at the ends of texts', () => {
  const paddedKeys = (catalog: object) =>
    entries(catalog)
      .filter(([, text]) => text !== text.trim())
      .map(([key]) => key);

  it('end only the English texts that the next piece is appended to, with a single blank', () => {
    expect(paddedKeys(en).sort()).toEqual(
      [...EVENT_VERB_KEYS, ...LEAD_IN_SUMMARY_KEYS, 'punctuation.colon'].sort(),
    );
    for (const key of paddedKeys(en)) {
      expect(en[key as keyof typeof en], key).toMatch(/^\S.* $/);
      expect(en[key as keyof typeof en], key).not.toMatch(/\s\s$/);
    }
    for (const key of [...LEAD_IN_SUMMARY_KEYS, 'punctuation.colon']) {
      expect(en[key as keyof typeof en], key).toMatch(/: $/);
    }
  });

  it('end the Japanese lead-in summaries in ": " and nothing else in a blank', () => {
    expect(paddedKeys(ja).sort()).toEqual([...LEAD_IN_SUMMARY_KEYS].sort());
    for (const key of LEAD_IN_SUMMARY_KEYS) {
      expect(ja[key as keyof typeof ja], key).toMatch(/[^\s:]: $/);
    }
  });

  it('end the Chinese lead-in summaries in the full-width colon and no Chinese text in a blank', () => {
    expect(paddedKeys(zhCN)).toEqual([]);
    for (const key of LEAD_IN_SUMMARY_KEYS) {
      expect(zhCN[key as keyof typeof zhCN], key).toMatch(/[^：]：$/);
    }
  });
});

describe('locale.current', () => {
  it.each([
    ['en', en, 'en-US'],
    ['zh-CN', zhCN, 'zh-CN'],
    ['ja', ja, 'ja-JP'],
  ] as const)('is a date-formatting language tag in %s', (_, catalog, tag) => {
    expect(catalog['locale.current']).toBe(tag);
    expect(Intl.DateTimeFormat.supportedLocalesOf([tag])).toEqual([tag]);
  });
});

describe.each([
  ['zh-CN', zhCN],
  ['ja', ja],
] as const)('the %s wording', (_, catalog) => {
  it.each(LATIN_WORDS)('keeps the product word %s in Latin letters', (word) => {
    const pattern = new RegExp(`\\b${word}`);
    for (const [key, text] of entries(catalog)) {
      if (pattern.test(en[key as keyof typeof en])) expect(text, key).toContain(word);
    }
  });

  it('repeats an English text only when it is made of words kept in Latin letters', () => {
    const keptWords = new RegExp(`\\b(?:${[...LATIN_WORDS, 'English', 'ID'].join('|')})\\b|\\s`, 'g');
    for (const [key, text] of entries(catalog)) {
      if (text === en[key as keyof typeof en]) expect(text.replace(keptWords, ''), key).toBe('');
    }
  });
});
