import fs from 'node:fs';
import path from 'node:path';
import { createError } from '../errors.js';
import { excerptOf, parseMarkdown } from './markdown-meta.js';
import { resolveDocumentPath, type ResolvedDocument } from './document-paths.js';

export interface DocumentSummary {
  path: string;
  title: string;
  updated_at: string;
  task_id?: string;
  excerpt: string;
}

export interface MemoryEntry extends DocumentSummary {
  kind?: string;
  entity_id?: string;
}

export interface BrainPage {
  path: string;
  title: string;
  kind: string;
  product_id?: string;
  employee_id?: string;
  updated_at: string;
  source_count: number;
  confidence?: string;
  excerpt: string;
  status?: string;
}

export interface BrainRecordRef {
  path: string;
  title: string;
  updated_at: string;
}

export interface DocumentDownload {
  path: string;
  name: string;
  size: number;
}

export interface DocumentContent {
  path: string;
  title: string;
  markdown: string;
  downloads: DocumentDownload[];
}

interface FileEntry {
  relative: string;
  absolute: string;
  mtimeMs: number;
  size: number;
}

interface ParsedEntry {
  mtimeMs: number;
  size: number;
  meta: Record<string, string>;
  /** The document's title, or its file name without ".md" when it has none. */
  title: string;
  updatedAt: string;
  excerpt: string;
  sourceCount: number;
}

const MAX_DEPTH = 6;
/** Brain folders that hold history (context records, patches), not knowledge pages. */
const BRAIN_RECORD_FOLDERS = ['brain/context-packs', 'brain/patches'];
const HEAD_BYTES = 16 * 1024;
export const MAX_DOCUMENT_BYTES = 5 * 1024 * 1024;

/**
 * Every Markdown file under one folder of the HQ, newest first, passing over the `skip`
 * folders; symlinks are not followed. Nothing is cut off: the views list and count all of them.
 */
function walkMarkdown(hq: string, folder: string, skip: readonly string[] = []): FileEntry[] {
  const found: FileEntry[] = [];
  const visit = (relative: string, depth: number): void => {
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(path.join(hq, relative), { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (entry.name.startsWith('.')) continue;
      const childRelative = `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        if (depth < MAX_DEPTH && !skip.includes(childRelative)) visit(childRelative, depth + 1);
      } else if (entry.isFile() && entry.name.toLowerCase().endsWith('.md')) {
        const absolute = path.join(hq, childRelative);
        try {
          const stat = fs.statSync(absolute);
          found.push({ relative: childRelative, absolute, mtimeMs: stat.mtimeMs, size: stat.size });
        } catch {
          // Vanished between listing and stat: skip it.
        }
      }
    }
  };
  visit(folder, 0);
  found.sort((a, b) => b.mtimeMs - a.mtimeMs || a.relative.localeCompare(b.relative));
  return found;
}

function countSources(body: string, meta: Record<string, string>): number {
  const declared = Number(meta.source_count ?? meta.sources);
  if (Number.isFinite(declared) && declared >= 0) return declared;
  const section = /^##\s+Sources\s*$([\s\S]*?)(?=^##\s|(?![\s\S]))/m.exec(body);
  if (!section) return 0;
  return section[1].split('\n').filter((line) => /^\s*[-*]\s+\S/.test(line)).length;
}

/**
 * Caches what was read from each document by path, modification time and size,
 * so that polling the board does not re-read unchanged files.
 */
export class DocumentIndex {
  private readonly cache = new Map<string, ParsedEntry>();

  constructor(private readonly hq: string) {}

  private read(file: FileEntry): ParsedEntry {
    const cached = this.cache.get(file.relative);
    if (cached && cached.mtimeMs === file.mtimeMs && cached.size === file.size) return cached;
    let head: string;
    try {
      const fd = fs.openSync(file.absolute, 'r');
      try {
        const buffer = Buffer.alloc(Math.min(HEAD_BYTES, file.size));
        const read = fs.readSync(fd, buffer, 0, buffer.length, 0);
        head = buffer.subarray(0, read).toString('utf8');
      } finally {
        fs.closeSync(fd);
      }
    } catch {
      head = '';
    }
    const parsed = parseMarkdown(head);
    const entry: ParsedEntry = {
      mtimeMs: file.mtimeMs,
      size: file.size,
      meta: parsed.meta,
      title: parsed.title ?? path.posix.basename(file.relative, '.md'),
      updatedAt: new Date(file.mtimeMs).toISOString(),
      excerpt: excerptOf(parsed.body),
      sourceCount: countSources(parsed.body, parsed.meta),
    };
    this.cache.set(file.relative, entry);
    return entry;
  }

  private summary(file: FileEntry, parsed: ParsedEntry): DocumentSummary {
    const taskMatch = /(?:task|idea)-\d+/.exec(file.relative);
    const summary: DocumentSummary = {
      path: file.relative,
      title: parsed.title,
      updated_at: parsed.updatedAt,
      excerpt: parsed.excerpt,
    };
    const taskId = parsed.meta.task_id || taskMatch?.[0];
    if (taskId) summary.task_id = taskId;
    return summary;
  }

  documents(folder: 'reports' | 'dashboards'): DocumentSummary[] {
    const files = walkMarkdown(this.hq, folder);
    // reports/x/ holds the output files of reports/x.md: downloads of that report, not reports.
    const paths = new Set(files.map((file) => file.relative));
    return files
      .filter((file) => !paths.has(`${path.posix.dirname(file.relative)}.md`))
      .map((file) => this.summary(file, this.read(file)));
  }

  memory(): MemoryEntry[] {
    return walkMarkdown(this.hq, 'memory').map((file) => {
      const parsed = this.read(file);
      const entry: MemoryEntry = this.summary(file, parsed);
      const { meta } = parsed;
      const segments = file.relative.split('/');
      const kind = meta.kind || memoryKindFromPath(segments);
      if (kind) entry.kind = kind;
      const entityId =
        meta.entity_id ||
        (segments.length === 3 && ['products', 'employees'].includes(segments[1])
          ? path.posix.basename(file.relative, '.md')
          : '');
      if (entityId) entry.entity_id = entityId;
      return entry;
    });
  }

  brainPages(): BrainPage[] {
    // The record folders are walked on their own by brainRecords; listing them here too would
    // stat every record twice per snapshot.
    return walkMarkdown(this.hq, 'brain', BRAIN_RECORD_FOLDERS).map((file) => {
      const parsed = this.read(file);
      const segments = file.relative.split('/');
      const page: BrainPage = {
        path: file.relative,
        title: parsed.title,
        kind: parsed.meta.kind || brainKindFromPath(segments),
        updated_at: parsed.updatedAt,
        source_count: parsed.sourceCount,
        excerpt: parsed.excerpt,
      };
      const stem = path.posix.basename(file.relative, '.md');
      const productId = parsed.meta.product_id || (segments[1] === 'products' ? stem : '');
      const employeeId = parsed.meta.employee_id || (segments[1] === 'employees' ? stem : '');
      if (productId) page.product_id = productId;
      if (employeeId) page.employee_id = employeeId;
      if (parsed.meta.confidence) page.confidence = parsed.meta.confidence;
      if (parsed.meta.status) page.status = parsed.meta.status;
      return page;
    });
  }

  brainRecords(folder: 'context-packs' | 'patches', limit = 20): BrainRecordRef[] {
    return walkMarkdown(this.hq, `brain/${folder}`)
      .slice(0, limit)
      .map((file) => {
        const parsed = this.read(file);
        return {
          path: file.relative,
          title: parsed.title,
          updated_at: parsed.updatedAt,
        };
      });
  }
}

export function isKnowledgePage(relative: string): boolean {
  return relative.startsWith('brain/') && !BRAIN_RECORD_FOLDERS.some((folder) => relative.startsWith(`${folder}/`));
}

function memoryKindFromPath(segments: string[]): string {
  const stem = (segments[segments.length - 1] ?? '').replace(/\.md$/i, '');
  if (segments[1] === 'products') return 'product-context';
  if (segments[1] === 'employees') return 'employee-context';
  if (['ceo-brief', 'decisions-summary', 'failure-lessons'].includes(stem)) return stem;
  return '';
}

function brainKindFromPath(segments: string[]): string {
  const stem = (segments[segments.length - 1] ?? '').replace(/\.md$/i, '');
  if (segments.length === 2) {
    if (stem === 'index') return 'brain_index';
    if (stem === 'log') return 'brain_log';
    if (stem === 'schema') return 'brain_schema';
    if (stem === 'failure-lessons') return 'failure_lessons';
  }
  if (segments[1] === 'products') return 'product_brain';
  if (segments[1] === 'employees') return 'employee_brain';
  if (segments[1] === 'workflows') return 'workflow_brain';
  return 'company_brain';
}

/** Output files kept beside a document, in the folder named after it (reports/x.md -> reports/x/). */
function downloadsOf(document: ResolvedDocument): DocumentDownload[] {
  if (!document.relative.toLowerCase().endsWith('.md')) return [];
  const folderRelative = document.relative.slice(0, -3);
  const folder = document.absolute.slice(0, -3);
  let entries: fs.Dirent[];
  try {
    if (!fs.lstatSync(folder).isDirectory()) return [];
    entries = fs.readdirSync(folder, { withFileTypes: true });
  } catch {
    return [];
  }
  return entries
    .filter((entry) => entry.isFile() && !entry.name.startsWith('.'))
    .slice(0, 100)
    .map((entry) => ({
      path: `${folderRelative}/${entry.name}`,
      name: entry.name,
      size: fs.statSync(path.join(folder, entry.name)).size,
    }));
}

/** Reads one document for the viewer; the path is checked before anything is read. */
export function readDocument(hq: string, rawPath: unknown, roots?: readonly string[]): DocumentContent {
  const document = resolveDocumentPath(hq, rawPath, roots);
  if (document.size > MAX_DOCUMENT_BYTES) {
    throw createError(
      'ERR_BODY_TOO_LARGE',
      `${document.relative} is too large to show (${document.size} bytes); download it instead.`,
    );
  }
  const bytes = fs.readFileSync(document.absolute);
  const name = path.posix.basename(document.relative);
  if (bytes.subarray(0, 8192).includes(0)) {
    return {
      path: document.relative,
      title: name,
      markdown: `${name} is a binary file (${bytes.length} bytes); download it to open it.`,
      downloads: [{ path: document.relative, name, size: bytes.length }],
    };
  }
  const source = bytes.toString('utf8');
  if (!/\.(md|markdown)$/i.test(document.relative)) {
    return {
      path: document.relative,
      title: name,
      markdown: '```\n' + source.replace(/```/g, '`\u200b``') + '\n```\n',
      downloads: [{ path: document.relative, name, size: bytes.length }],
    };
  }
  const parsed = parseMarkdown(source);
  return {
    path: document.relative,
    title: parsed.title ?? name,
    markdown: parsed.body,
    downloads: downloadsOf(document),
  };
}
