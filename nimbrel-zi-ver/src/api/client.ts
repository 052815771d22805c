import type {
  BoardUpdate,
  CheckResult,
  CreatedIdea,
  DocumentContent,
  SettingsDocument,
  Snapshot,
  TaskOutput,
} from '../model/types';
import type { FileDiff, TaskChanges } from '../model/changes';
import { downloadDocument } from './download';
import { downloadTaskPatch } from './task-patch';
import { expectedVersionHeader, pollingGet, request } from './request';

type Version = number | string | null | undefined;
type Body = Record<string, unknown>;

const EMPTY_BODY = '{}';
const segment = encodeURIComponent;

function get<T>(path: string): Promise<T> {
  return request<T>(path, { method: 'GET' });
}

function send<T = unknown>(method: string, path: string, body: Body | string, version?: Version): Promise<T> {
  return request<T>(path, {
    method,
    body: typeof body === 'string' ? body : JSON.stringify(body),
    headers: expectedVersionHeader(version),
  });
}

/** Every Runtime Control API operation the UI knows. */
export const api = {
  snapshot: () => get<Snapshot>('/api/snapshot'),
  /** The polled board; null when it is unchanged since this client's last answer. */
  board: pollingGet<BoardUpdate>('/api/board'),
  /** The snapshot as the other views poll it; null when unchanged since this client's last answer. */
  pollSnapshot: pollingGet<Snapshot>('/api/snapshot'),
  settings: () => get<SettingsDocument>('/api/settings'),
  brain: () => get<unknown>('/api/brain'),
  brainPages: (query = '') => get<unknown>(`/api/brain/pages${query}`),
  brainDocument: (path: string) => get<DocumentContent>(`/api/brain/documents?path=${segment(path)}`),
  markBrainPage: (body: { path: string; status?: 'obsolete'; correction?: string }) =>
    send('POST', '/api/brain/documents/mark', body),
  brainContextPack: (id: string) => get<unknown>(`/api/brain/context-packs/${segment(id)}`),
  brainLint: () => send('POST', '/api/brain/lint', EMPTY_BODY),
  patchRuntimeSettings: (body: { expected_version: number; patch: Body }) =>
    send('PATCH', '/api/settings/runtime', body),
  checkAdapter: (body: Body) => send<CheckResult>('POST', '/api/settings/adapters/check', body),
  checkExistingAdapter: (id: string) =>
    send<CheckResult>('POST', `/api/settings/adapters/${segment(id)}/check`, EMPTY_BODY),
  registerAdapterPreset: (body: { preset_id: string }) =>
    send('POST', '/api/settings/adapters/register-preset', body),
  createAdapter: (body: Body, version: Version) => send('POST', '/api/settings/adapters', body, version),
  patchAdapter: (id: string, body: Body, version: Version) =>
    send('PATCH', `/api/settings/adapters/${segment(id)}`, body, version),
  document: (path: string) => get<DocumentContent>(`/api/documents?path=${segment(path)}`),
  selectDirectory: () => send<{ path: string }>('POST', '/api/select-directory', EMPTY_BODY),
  runtimeAction: (action: string, payload: Body = {}) =>
    send('POST', '/api/runtime/action', { action, payload }),
  createIdea: (body: Body) => send<CreatedIdea>('POST', '/api/ideas', body),
  createIdeaUpload: (form: FormData) =>
    request<CreatedIdea>('/api/ideas/upload', { method: 'POST', body: form }),
  createTask: (body: Body) => send('POST', '/api/tasks', body),
  patchTask: (id: string, body: Body, version: Version) =>
    send('PATCH', `/api/tasks/${segment(id)}`, body, version),
  taskAction: (id: string, action: string, payload: Body = {}) =>
    send('POST', `/api/tasks/${segment(id)}/action`, { action, payload }),
  /** A slice of an attempt's live output from a byte offset; the latest attempt when none is named. */
  taskOutput: (id: string, offset: number, attempt?: number) =>
    get<TaskOutput>(
      `/api/tasks/${segment(id)}/output?offset=${offset}${attempt === undefined ? '' : `&attempt=${attempt}`}`,
    ),
  /** What the task's branch changed, and how it stands against the branch it started from. */
  taskChanges: (id: string) => get<TaskChanges>(`/api/tasks/${segment(id)}/changes`),
  taskFileDiff: (id: string, path: string) =>
    get<FileDiff>(`/api/tasks/${segment(id)}/changes/diff?path=${segment(path)}`),
  downloadTaskPatch,
  scheduleAction: (id: string, action: string) =>
    send('POST', `/api/schedules/${segment(id)}/action`, { action }),
  patchSchedule: (id: string, body: Body, version: Version) =>
    send('PATCH', `/api/schedules/${segment(id)}`, body, version),
  createEmployee: (body: Body) => send('POST', '/api/employees', body),
  patchEmployee: (id: string, body: Body, version: Version) =>
    send('PATCH', `/api/employees/${segment(id)}`, body, version),
  createProduct: (body: Body) => send('POST', '/api/products', body),
  patchProduct: (id: string, body: Body, version: Version) =>
    send('PATCH', `/api/products/${segment(id)}`, body, version),
  /** The person's answer, when given, goes into the task's next run. */
  approve: (id: string, answer = '') =>
    send('POST', `/api/confirmations/${segment(id)}/approve`, answer === '' ? EMPTY_BODY : { answer }),
  reject: (id: string, reason: string) =>
    send('POST', `/api/confirmations/${segment(id)}/reject`, { reason }),
  downloadDocument,
};

export type ApiClient = typeof api;
