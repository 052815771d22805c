import { toIsoOrNow, toLocalInputValue } from '../../format/dates';
import type { Snapshot } from '../../model/types';
import { nextNaturalRun } from './next-run';

/** The idea dialog's input, as the person leaves it. */
export interface IdeaForm {
  description: string;
  product_id: string | null;
  preferred_assignee_employee_id: string;
  auto_generate_spec: boolean;
  is_scheduled: boolean;
  cadence: string;
  next_run_at: string;
  end_at: string;
  files: File[];
  directories: string[];
}

const DEFAULT_CADENCE = 'daily';

/** Fresh defaults each time the dialog opens: the first product, a daily run at its next natural slot. */
export function defaultIdeaForm(snapshot: Pick<Snapshot, 'products'>, now = new Date()): IdeaForm {
  return {
    description: '',
    product_id: snapshot.products[0]?.id ?? null,
    preferred_assignee_employee_id: '',
    auto_generate_spec: true,
    is_scheduled: false,
    cadence: DEFAULT_CADENCE,
    next_run_at: toLocalInputValue(nextNaturalRun(DEFAULT_CADENCE, now)),
    end_at: '',
    files: [],
    directories: [],
  };
}

/** A file's name as uploaded: its path inside the folder it was chosen from, else its name. */
export function uploadName(file: File): string {
  return file.webkitRelativePath || file.name;
}

function fileKey(file: File): string {
  return `${uploadName(file)}:${file.size}:${file.lastModified}`;
}

/** Adds chosen files in order, each unless the same file (path, size, time) is already listed. */
export function mergeFiles(existing: readonly File[], chosen: Iterable<File>): File[] {
  const seen = new Set(existing.map(fileKey));
  const merged = [...existing];
  for (const file of chosen) {
    const key = fileKey(file);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(file);
  }
  return merged;
}

export function nonBlankDirectories(directories: readonly string[]): string[] {
  return directories.filter((path) => typeof path === 'string' && path.trim() !== '');
}

export interface IdeaSchedule {
  cadence: string;
  next_run_at: string;
  end_at: string | null;
  timezone: string;
}

/** The browser's time-zone name, or "local" when it gives none. */
export function browserTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'local';
}

export function scheduleFromIdea(form: IdeaForm, now?: () => Date): IdeaSchedule | undefined {
  if (!form.is_scheduled) return undefined;
  return {
    cadence: form.cadence || 'daily',
    next_run_at: toIsoOrNow(form.next_run_at, now),
    end_at: form.end_at ? toIsoOrNow(form.end_at, now) : null,
    timezone: browserTimeZone(),
  };
}

/** The JSON body of an idea without files. */
export function ideaBody(form: IdeaForm, now?: () => Date): Record<string, unknown> {
  const assignee = form.preferred_assignee_employee_id || null;
  const schedule = scheduleFromIdea(form, now);
  return {
    description: form.description,
    product_id: form.product_id,
    preferred_assignee_employee_id: assignee,
    attachments: nonBlankDirectories(form.directories),
    auto_generate_spec: form.auto_generate_spec !== false,
    ...(schedule && { schedule: { ...schedule, preferred_assignee_employee_id: assignee } }),
  };
}

/** The multipart form of an idea with files; parts absent rather than empty when nothing is chosen. */
export function ideaUpload(form: IdeaForm, now?: () => Date): FormData {
  const body = ideaBody(form, now);
  const upload = new FormData();
  upload.append('description', form.description);
  if (form.product_id) upload.append('product_id', form.product_id);
  if (form.preferred_assignee_employee_id) {
    upload.append('preferred_assignee_employee_id', form.preferred_assignee_employee_id);
  }
  const directories = body.attachments as string[];
  if (directories.length > 0) upload.append('attachments', JSON.stringify(directories));
  upload.append('auto_generate_spec', String(body.auto_generate_spec));
  if (body.schedule) upload.append('schedule', JSON.stringify(body.schedule));
  for (const file of form.files) upload.append('files', file, uploadName(file));
  return upload;
}

function isTaskRecord(value: unknown): value is { id: string; status: string } {
  if (value === null || typeof value !== 'object') return false;
  const record = value as { id?: unknown; status?: unknown };
  return typeof record.id === 'string' && typeof record.status === 'string';
}

/** The pending-spec ids after a submission: an idea whose spec the service is writing is added once. */
export function withPendingSpec(ids: string[], created: unknown, autoSpec: boolean): string[] {
  if (!autoSpec || !isTaskRecord(created) || created.status !== 'idea' || ids.includes(created.id))
    return ids;
  return [...ids, created.id];
}
