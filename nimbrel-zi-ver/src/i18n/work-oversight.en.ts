// Texts of watching and steering running work: spec progress, stopping, confirmations, the review list,
// the schedules list and the getting-started steps. Spread into the English catalog, so its keys are
// catalog keys like any other.
export const workOversightEn = {
  'action.stop': 'Stop',
  'action.specAgain': 'Generate spec again',

  'spec.failed': 'Spec failed',
  'spec.writing': 'The CEO is writing the spec…',

  'running.elapsed': 'Running for {time}',

  'confirm.question': 'The agent asks',
  'confirm.changes': 'What the revision changes',
  'confirm.noChanges': 'The revision changes no field.',
  'confirm.field': 'Field',
  'confirm.before': 'Now',
  'confirm.after': 'Proposed',
  'confirm.answer': 'Your answer (goes into the next run)',
  'confirm.action.revise_spec': 'Revised spec',
  'confirm.unknownTask': 'A task that no longer exists',

  'review.title': 'Waiting for your review',
  'review.empty': 'No new reports since you last looked.',
  'review.markSeen': 'Mark all as seen',

  'schedules.title': 'Schedules',
  'schedules.empty': 'No schedules yet. Tick "Schedule this idea" in the idea dialog to make one.',
  'schedules.runNow': 'Run now',
  'schedules.edit': 'Edit',

  'feed.taskStopped': 'Task stopped: ',
  'feed.specFailedFor': 'The CEO could not write the spec: ',
  'feed.specRequested': 'The CEO is writing the spec: ',
  'feed.reviseFailed': 'The CEO could not revise the spec: ',
  'eventType.task.stopped': 'Task stopped',
  'eventType.task.spec_requested': 'Spec requested',

  'products.assetNotFolder':
    'Runs need an absolute folder path here, such as /home/you/project; work on this product is blocked until then.',

  'help.start.title': 'Getting started',
  'help.start.note': 'Five steps from nothing to a first report',
  'help.start.adapter': 'In Settings, under Adapters, enable the agent program you have installed.',
  'help.start.employee': 'In Employees, add an employee that runs on that adapter.',
  'help.start.product': 'In Products, add your project with the absolute path of its folder.',
  'help.start.idea':
    'On the Work Board, press "New idea", describe the outcome and save: the CEO writes the spec.',
  'help.start.review':
    'Assign the spec, watch it run, then read the report in the command centre under "Waiting for your review".',
} as const;
