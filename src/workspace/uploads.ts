import fs from 'node:fs';
import path from 'node:path';
import { pipeline } from 'node:stream/promises';
import type { FastifyRequest } from 'fastify';
import { createError, invalid } from '../errors.js';
import type { Schedule, Task } from '../store/index.js';
import { fsyncPath } from '../durable-write.js';
import type { Workspace } from './context.js';
import { realFolder, requireRealFolder } from './document-paths.js';
import { createIdea, parseIdea } from './ideas.js';
import { allocateScheduleId } from './schedules.js';
import { allocateTaskId } from './tasks/index.js';
import { makeFolders, makeFoldersTo, PRIVATE_DIR_MODE } from '../file-modes.js';

export const UPLOAD_LIMITS = {
  files: 20,
  fileBytes: 25 * 1024 * 1024,
  totalBytes: 100 * 1024 * 1024,
  fields: 20,
  fieldBytes: 1024 * 1024,
};

const MAX_SEGMENT = 120;
const MAX_DEPTH = 8;
const IDEA_TEXT_FIELDS = ['description', 'product_id', 'preferred_assignee_employee_id'];
const IDEA_JSON_FIELDS = ['attachments', 'schedule'];

// "%" goes too: document paths holding %xx are refused as encoded tricks, and an
// upload must stay readable through the document operations.
function cleanSegment(segment: string): string {
  let cleaned = '';
  for (const char of segment.normalize('NFC')) {
    const code = char.codePointAt(0) ?? 0;
    cleaned += code < 0x20 || code === 0x7f || '<>:"|?*%'.includes(char) ? '_' : char;
  }
  cleaned = cleaned.trim().replace(/[. ]+$/, '');
  if (cleaned === '' || /^\.+$/.test(cleaned)) return '';
  // No hidden files: a leading dot becomes "_".
  cleaned = cleaned.replace(/^\.+/, '_');
  if (cleaned.length > MAX_SEGMENT) {
    const ext = path.extname(cleaned).slice(0, 16);
    cleaned = cleaned.slice(0, MAX_SEGMENT - ext.length) + ext;
  }
  return cleaned;
}

/**
 * Turns a browser-supplied file name (possibly a path relative to a chosen
 * folder) into a safe relative path: separators of either kind, no empty, "."
 * or ".." segments, no control or reserved characters, bounded length and depth.
 */
export function cleanUploadName(raw: string | undefined): string {
  const segments = (raw ?? '')
    .split(/[\\/]+/)
    .map(cleanSegment)
    .filter((segment) => segment !== '');
  const kept = segments.slice(-MAX_DEPTH);
  return kept.length > 0 ? kept.join('/') : 'file';
}

function uniqueName(name: string, used: Set<string>): string {
  let candidate = name;
  const ext = path.posix.extname(name);
  const stem = ext ? name.slice(0, -ext.length) : name;
  for (let n = 2; used.has(candidate.toLowerCase()); n += 1) candidate = `${stem}-${n}${ext}`;
  used.add(candidate.toLowerCase());
  return candidate;
}

function uploadsRoot(workspace: Workspace): string {
  makeFolders(workspace.hq, ['uploads'], PRIVATE_DIR_MODE);
  return requireRealFolder(workspace.hq, 'uploads');
}

/**
 * uploads/<id>, or uploads/<id>-2 and so on when that name is taken: a folder left from an
 * earlier workspace in the same HQ holds someone's files and is never merged into or replaced.
 */
function freeFolder(root: string, id: string): string {
  for (let n = 1; ; n += 1) {
    const candidate = path.join(root, n === 1 ? id : `${id}-${n}`);
    try {
      fs.lstatSync(candidate);
    } catch {
      return candidate;
    }
  }
}

function limitError(error: unknown): Error | undefined {
  const code = (error as { code?: string }).code;
  if (code === 'FST_FILES_LIMIT') {
    return createError('ERR_UPLOAD_LIMIT', `Too many files: at most ${UPLOAD_LIMITS.files} files per idea.`);
  }
  if (code === 'FST_REQ_FILE_TOO_LARGE') {
    return createError(
      'ERR_UPLOAD_LIMIT',
      `A file is too large: at most ${UPLOAD_LIMITS.fileBytes / 1024 / 1024} MB per file.`,
    );
  }
  if (code === 'FST_PARTS_LIMIT' || code === 'FST_FIELDS_LIMIT') {
    return createError('ERR_UPLOAD_LIMIT', 'The upload form has too many parts.');
  }
  if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE') {
    return createError('ERR_UNSUPPORTED_MEDIA_TYPE', 'Send an idea upload as multipart/form-data.');
  }
  return undefined;
}

function decodeFields(fields: Record<string, string>): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(fields)) {
    if (IDEA_TEXT_FIELDS.includes(name)) body[name] = value;
    else if (IDEA_JSON_FIELDS.includes(name)) {
      try {
        body[name] = JSON.parse(value);
      } catch {
        throw invalid(`The ${name} part must hold JSON text.`);
      }
    } else if (name === 'auto_generate_spec') {
      if (value !== 'true' && value !== 'false') throw invalid('auto_generate_spec must be "true" or "false".');
      body[name] = value === 'true';
    } else {
      throw invalid(`Unknown upload field ${name}.`);
    }
  }
  return body;
}

export const UNCLAIMED_NOTE_PREFIX = 'unclaimed_upload:';
const STAGING_PREFIX = '.incoming-';

/**
 * At start-up: removes staging folders of uploads that never finished and upload folders that a
 * crash left before their record was stored. Nothing else in uploads/ is touched.
 */
export function removeUnclaimedUploads(workspace: Workspace): void {
  const root = realFolder(workspace.hq, 'uploads');
  const notes = workspace.store.metaWithPrefix(UNCLAIMED_NOTE_PREFIX);
  if (root !== undefined) {
    for (const name of fs.readdirSync(root)) {
      if (name.startsWith(STAGING_PREFIX)) fs.rmSync(path.join(root, name), { recursive: true, force: true });
    }
    for (const { value } of notes) {
      if (cleanSegment(value) === value) fs.rmSync(path.join(root, value), { recursive: true, force: true });
    }
  }
  for (const { key } of notes) workspace.store.deleteMeta(key);
}

/**
 * Receives an idea with files. Files go to a private staging folder first;
 * once the idea is valid the folder becomes uploads/<record id>/ and the idea
 * is created with those paths. Any failure removes what was written.
 */
export async function receiveIdeaUpload(workspace: Workspace, request: FastifyRequest): Promise<Task | Schedule> {
  const root = uploadsRoot(workspace);
  const staging = fs.mkdtempSync(path.join(root, STAGING_PREFIX));
  let finalDir: string | null = null;
  let note: string | null = null;
  try {
    const fields: Record<string, string> = {};
    const files: string[] = [];
    const used = new Set<string>();
    let total = 0;
    try {
      const parts = request.parts({
        limits: {
          files: UPLOAD_LIMITS.files,
          fileSize: UPLOAD_LIMITS.fileBytes,
          fields: UPLOAD_LIMITS.fields,
          fieldSize: UPLOAD_LIMITS.fieldBytes,
          parts: UPLOAD_LIMITS.files + UPLOAD_LIMITS.fields,
        },
      });
      for await (const part of parts) {
        if (part.type === 'file') {
          if (part.fieldname !== 'files') {
            part.file.resume();
            throw invalid(`Unexpected file part "${part.fieldname}"; send files under "files".`);
          }
          const name = uniqueName(cleanUploadName(part.filename), used);
          const target = path.join(staging, ...name.split('/'));
          makeFoldersTo(staging, path.dirname(target), PRIVATE_DIR_MODE);
          await pipeline(part.file, fs.createWriteStream(target, { flags: 'wx', mode: 0o600 }));
          if (part.file.truncated) throw limitError({ code: 'FST_REQ_FILE_TOO_LARGE' });
          // On disk before the record that names it is acknowledged.
          fsyncPath(target);
          total += fs.statSync(target).size;
          if (total > UPLOAD_LIMITS.totalBytes) {
            throw createError(
              'ERR_UPLOAD_LIMIT',
              `The files are too large together: at most ${UPLOAD_LIMITS.totalBytes / 1024 / 1024} MB per idea.`,
            );
          }
          files.push(name);
        } else {
          if (Object.prototype.hasOwnProperty.call(fields, part.fieldname)) {
            throw invalid(`The field ${part.fieldname} was sent twice.`);
          }
          if (part.valueTruncated) throw createError('ERR_UPLOAD_LIMIT', `The field ${part.fieldname} is too long.`);
          fields[part.fieldname] = String(part.value);
        }
      }
    } catch (error) {
      throw limitError(error) ?? error;
    }
    if (files.length === 0) throw invalid('Attach at least one file, or send the idea as JSON without files.');
    const idea = parseIdea(workspace, decodeFields(fields));
    const id = idea.schedule ? allocateScheduleId(workspace) : allocateTaskId(workspace);
    const target = freeFolder(root, id);
    const folder = path.basename(target);
    // Noted before the folder appears and dropped with the record's own commit: a folder still
    // noted at the next start was never claimed by a record and is removed then.
    note = `${UNCLAIMED_NOTE_PREFIX}${folder}`;
    workspace.store.setMeta(note, folder);
    fs.renameSync(staging, target);
    fsyncPath(root);
    // Only now is the folder ours to remove if the record cannot be created.
    finalDir = target;
    const claimed = note;
    return workspace.store.transaction(() => {
      const record = createIdea(workspace, idea, { id, uploads: files.map((name) => `uploads/${folder}/${name}`) });
      workspace.store.deleteMeta(claimed);
      return record;
    });
  } catch (error) {
    fs.rmSync(staging, { recursive: true, force: true });
    if (finalDir) fs.rmSync(finalDir, { recursive: true, force: true });
    if (note) workspace.store.deleteMeta(note);
    throw error;
  }
}
