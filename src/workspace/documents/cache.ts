/**
 * The document listings the snapshot and the brain show, read through a cache of each file's
 * head keyed by path, modification time and size, so that polling does not re-read unchanged files.
 */
import fs from 'node:fs';
import path from 'node:path';
import { excerptOf, parseMarkdown } from '../markdown-meta.js';
import { BRAIN_RECORD_FOLDERS, brainKindFromPath, memoryKindFromPath } from './kinds.js';
import { walkMarkdown, walkMarkdownAsync, type FileEntry } from './walk.js';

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
  /** The distinct runs (or files) behind the page's memory entries, when the page says. */
  distinct_sources?: number;
  confidence?: string;
  excerpt: string;
  status?: string;
}

export interface BrainRecordRef {
  path: string;
  title: string;
  updated_at: string;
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

const HEAD_BYTES = 16 * 1024;

function countSources(body: string, meta: Record<string, string>): number {
  const declared = Number(meta.source_count ?? meta.sources);
  if (Number.isFinite(declared) && declared >= 0) return declared;
  const section = /^##\s+Sources\s*$([\s\S]*?)(?=^##\s|(?![\s\S]))/m.exec(body);
  if (!section) return 0;
  return section[1].split('\n').filter((line) => /^\s*[-*]\s+\S/.test(line)).length;
}

export class DocumentIndex {
  private readonly cache = new Map<string, ParsedEntry>();
  private memoryListing: { takenAt: number; entries: MemoryEntry[] } | undefined;

  constructor(private readonly hq: string) {}

  private read(file: FileEntry): ParsedEntry {
    const cached = this.cache.get(file.relative);
    if (cached && cached.mtimeMs === file.mtimeMs && cached.size === file.size) return cached;
    let head: string;
    try {
      const fd = fs.openSync(file.absolute, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
      try {
        // The walk vetted this name; what it names now must still be a file of one link.
        const stat = fs.fstatSync(fd);
        if (!stat.isFile() || stat.nlink > 1) throw new Error('no longer a plain document');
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

  private memoryEntry(file: FileEntry): MemoryEntry {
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
  }

  /** Every memory entry, newest first, from a fresh walk of memory/. */
  memory(): MemoryEntry[] {
    return this.keepMemoryListing(walkMarkdown(this.hq, 'memory'));
  }

  /** The same, walking memory/ on the thread pool. */
  async memoryAsync(): Promise<MemoryEntry[]> {
    return this.keepMemoryListing(await walkMarkdownAsync(this.hq, 'memory'));
  }

  private keepMemoryListing(files: FileEntry[]): MemoryEntry[] {
    const entries = files.map((file) => this.memoryEntry(file));
    this.memoryListing = { takenAt: Date.now(), entries };
    return entries;
  }

  /**
   * The last listing of memory/ while it is younger than `maxAgeMs`, else a fresh one: for a run
   * about to start, which should not wait for a walk of thousands of files. The service's own
   * writes are in it (`memoryWritten`); an entry changed by hand shows within `maxAgeMs`.
   */
  recentMemory(maxAgeMs: number): MemoryEntry[] {
    const listing = this.memoryListing;
    if (listing && Date.now() - listing.takenAt <= maxAgeMs) return listing.entries;
    return this.memory();
  }

  /** Brings the last listing up to date with memory entries this service has just written. */
  memoryWritten(relatives: readonly string[]): void {
    const listing = this.memoryListing;
    if (!listing) return;
    const written = new Set(relatives);
    const fresh: MemoryEntry[] = [];
    for (const relative of written) {
      const absolute = path.join(this.hq, ...relative.split('/'));
      try {
        const stat = fs.statSync(absolute);
        fresh.push(this.memoryEntry({ relative, absolute, mtimeMs: stat.mtimeMs, size: stat.size }));
      } catch {
        // Gone again: left out.
      }
    }
    listing.entries = [...fresh, ...listing.entries.filter((entry) => !written.has(entry.path))];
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
      const distinct = Number(parsed.meta.distinct_sources);
      if (parsed.meta.distinct_sources && Number.isInteger(distinct) && distinct >= 0) page.distinct_sources = distinct;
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
