import type { Statement } from 'better-sqlite3';
import type { Db } from './database.js';
import { EVENT_TIME } from './migrations.js';
import { entityTitle } from './event-title.js';
import { withQueueTime } from './queue-time.js';

/** Collections kept as JSON records; each has its own version counter. */
export const COLLECTIONS = [
  'tasks',
  'schedules',
  'confirmations',
  'employees',
  'products',
  'departments',
  'workflows',
  'adapters',
  'runtime',
] as const;
export type Collection = (typeof COLLECTIONS)[number];

/** What every stored record has; the record types (types.ts) add their own fields. */
export interface StoredRecord {
  id: string;
  status?: string;
}

export interface WorkspaceEvent {
  type: string;
  entity_type: string;
  entity_id: string;
  summary: string;
  timestamp: string;
  /** The task's, schedule's, employee's or product's title when the event was filed. */
  entity_title?: string;
}

/** An event as a change files it; the store stamps the current time unless one is given. */
export type NewEvent = Omit<WorkspaceEvent, 'timestamp'> & { timestamp?: string };

/**
 * The workspace database: JSON records per collection, one version counter per
 * collection, an append-only event log and named id counters. All methods are
 * synchronous.
 *
 * Records change in one way only, `change`: it stores the record, raises the
 * collection's version and files the event in one transaction, so the UI never
 * sees a record without its version moving or an event without its change.
 */
export class Store {
  readonly db: Db;
  private readonly stmts: {
    get: Statement;
    listData: Statement;
    listArray: Statement;
    insert: Statement;
    update: Statement;
    countStatus: Statement;
    count: Statement;
    getVersion: Statement;
    setVersion: Statement;
    getCounter: Statement;
    setCounter: Statement;
    appendEvent: Statement;
    eventBytesAfter: Statement;
    stateKey: Statement;
    lastEventSeq: Statement;
    eventCount: Statement;
    eventsAfter: Statement;
    eventsBetween: Statement;
    statusOf: Statement;
    getMeta: Statement;
    setMeta: Statement;
    deleteMeta: Statement;
    metaByPrefix: Statement;
  };

  constructor(db: Db) {
    this.db = db;
    this.stmts = {
      get: db.prepare('SELECT data FROM records WHERE collection = ? AND id = ?'),
      listData: db.prepare('SELECT data FROM records WHERE collection = ? ORDER BY seq').pluck(),
      // Joined and returned as bytes by SQLite: a thousand records cost no thousand strings to
      // decode, join and encode again.
      listArray: db
        .prepare(
          `SELECT CAST('[' || coalesce(group_concat(data, ','), '') || ']' AS BLOB)
           FROM (SELECT data FROM records WHERE collection = ? ORDER BY seq)`,
        )
        .pluck(),
      insert: db.prepare('INSERT INTO records (collection, id, status, data) VALUES (?, ?, ?, ?)'),
      update: db.prepare('UPDATE records SET status = ?, data = ? WHERE collection = ? AND id = ?'),
      countStatus: db.prepare('SELECT COUNT(*) FROM records WHERE collection = ? AND status = ?').pluck(),
      count: db.prepare('SELECT COUNT(*) FROM records WHERE collection = ?').pluck(),
      getVersion: db.prepare('SELECT version FROM versions WHERE collection = ?').pluck(),
      setVersion: db.prepare(
        'INSERT INTO versions (collection, version) VALUES (?, ?) ON CONFLICT(collection) DO UPDATE SET version = excluded.version',
      ),
      getCounter: db.prepare('SELECT value FROM counters WHERE name = ?').pluck(),
      setCounter: db.prepare(
        'INSERT INTO counters (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value',
      ),
      appendEvent: db.prepare('INSERT INTO events (data) VALUES (?)'),
      eventBytesAfter: db.prepare(
        'SELECT seq, CAST(data AS BLOB) AS bytes FROM events WHERE seq > ? ORDER BY seq DESC LIMIT ?',
      ),
      stateKey: db
        .prepare(
          `SELECT (SELECT group_concat(collection || '=' || version, ',') FROM versions)
             || '|' || (SELECT IFNULL(MAX(seq), 0) FROM events)`,
        )
        .pluck(),
      eventCount: db.prepare('SELECT COUNT(*) FROM events').pluck(),
      lastEventSeq: db.prepare('SELECT IFNULL(MAX(seq), 0) FROM events').pluck(),
      eventsAfter: db.prepare('SELECT seq, data FROM events WHERE seq > ? ORDER BY seq LIMIT ?'),
      // Through the time index: the same expression the index is built on.
      eventsBetween: db
        .prepare(`SELECT data FROM events WHERE ${EVENT_TIME} >= ? AND ${EVENT_TIME} < ? ORDER BY seq`)
        .pluck(),
      statusOf: db.prepare('SELECT status FROM records WHERE collection = ? AND id = ?').pluck(),
      getMeta: db.prepare('SELECT value FROM meta WHERE key = ?').pluck(),
      deleteMeta: db.prepare('DELETE FROM meta WHERE key = ?'),
      metaByPrefix: db.prepare('SELECT key, value FROM meta WHERE substr(key, 1, length(?)) = ? ORDER BY key'),
      setMeta: db.prepare(
        'INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value',
      ),
    };
  }

  /** Runs a change as one write transaction (nested calls become savepoints). */
  transaction<T>(fn: () => T): T {
    return this.db.transaction(fn).immediate();
  }

  /** Runs several reads against one consistent view of the database. */
  read<T>(fn: () => T): T {
    return this.db.transaction(fn).deferred();
  }

  get<T extends StoredRecord = StoredRecord>(collection: Collection, id: string): T | undefined {
    const row = this.stmts.get.get(collection, id) as { data: string } | undefined;
    return row ? (JSON.parse(row.data) as T) : undefined;
  }

  list<T extends StoredRecord = StoredRecord>(collection: Collection): T[] {
    return (this.stmts.listData.all(collection) as string[]).map((text) => JSON.parse(text) as T);
  }

  /** The records' stored JSON texts, oldest first, for building payloads without re-encoding. */
  listJson(collection: Collection): string[] {
    return this.stmts.listData.all(collection) as string[];
  }

  /** The records, oldest first, as the UTF-8 bytes of one JSON array. */
  listJsonArray(collection: Collection): Buffer {
    return this.stmts.listArray.get(collection) as Buffer;
  }

  /**
   * THE change path. Stores `record` in `collection` (replacing the record with its id, or adding
   * a new one with `{ create: true }`), raises the collection's version and appends `event`, all
   * in one transaction; inside a caller's transaction it is a savepoint of it, so changes that
   * belong together (a confirmation and its task) land together or not at all. `event` is null
   * only for a change the feed does not announce. Returns the collection's new version.
   *
   *   store.change('tasks', { ...task, status: 'running', updated_at: now },
   *     { type: 'task.updated', entity_type: 'task', entity_id: task.id, summary: `Task ${task.id} moved to running` });
   */
  change(
    collection: Collection,
    record: StoredRecord,
    event: NewEvent | null,
    options: { create?: boolean } = {},
  ): number {
    return this.transaction(() => {
      const stored = collection === 'tasks' ? this.stampQueueTime(record, options.create === true) : record;
      if (options.create) this.insertRow(collection, stored);
      else this.updateRow(collection, stored);
      const version = this.bump(collection);
      if (event) this.fileEvent(event, stored);
      return version;
    });
  }

  /**
   * Stores an existing record without raising its version or filing an event: only for
   * bookkeeping that is no edit (a running task's heartbeat), which the UI's polls and its
   * expected-version edits must not see.
   */
  writeQuietly(collection: Collection, record: StoredRecord): void {
    this.updateRow(collection, record);
  }

  /** A task that has just joined the dispatch queue gets its queue time (see queue-time.ts). */
  private stampQueueTime(record: StoredRecord, create: boolean): StoredRecord {
    if (record.status !== 'assigned') return record;
    const previous = create ? undefined : (this.stmts.statusOf.get('tasks', record.id) as string | undefined);
    return withQueueTime(previous, record, new Date().toISOString());
  }

  private insertRow(collection: Collection, record: StoredRecord): void {
    this.stmts.insert.run(collection, record.id, record.status ?? '', JSON.stringify(record));
  }

  private updateRow(collection: Collection, record: StoredRecord): void {
    const result = this.stmts.update.run(record.status ?? '', JSON.stringify(record), collection, record.id);
    if (result.changes !== 1) throw new Error(`No ${collection} record ${record.id} to update`);
  }

  count(collection: Collection, status?: string): number {
    return status === undefined
      ? (this.stmts.count.get(collection) as number)
      : (this.stmts.countStatus.get(collection, status) as number);
  }

  version(collection: Collection): number {
    return (this.stmts.getVersion.get(collection) as number | undefined) ?? 0;
  }

  versions(): Record<Collection, number> {
    const out = {} as Record<Collection, number>;
    for (const collection of COLLECTIONS) out[collection] = this.version(collection);
    return out;
  }

  /** Raises a collection's version; `change` does it for every record change. */
  bump(collection: Collection): number {
    const next = this.version(collection) + 1;
    this.stmts.setVersion.run(collection, next);
    return next;
  }

  /** Next value of a named counter, starting at 1. */
  nextNumber(name: string): number {
    const next = ((this.stmts.getCounter.get(name) as number | undefined) ?? 0) + 1;
    this.stmts.setCounter.run(name, next);
    return next;
  }

  /** Files an event that changes no record (a brain page marked, a lint run); `change` files the rest. */
  appendEvent(event: NewEvent): void {
    this.fileEvent(event, null);
  }

  /** Stamps an event with its time and its entity's title, then files it. */
  private fileEvent(event: NewEvent, record: StoredRecord | null): void {
    const stamped: WorkspaceEvent = { ...event, timestamp: event.timestamp ?? new Date().toISOString() };
    if (stamped.entity_title === undefined) {
      const title = entityTitle(event.entity_type, event.entity_id, record, (collection, id) =>
        this.get(collection, id),
      );
      if (title !== undefined) stamped.entity_title = title;
    }
    this.stmts.appendEvent.run(JSON.stringify(stamped));
  }

  /** Events appended after `seq`, newest first, at most `limit`, each as the UTF-8 bytes of its JSON. */
  eventBytesAfter(seq: number, limit: number): { seq: number; bytes: Buffer }[] {
    return this.stmts.eventBytesAfter.all(seq, limit) as { seq: number; bytes: Buffer }[];
  }

  /**
   * A text that changes whenever anything the payloads are built from changes: every record
   * change raises a version, every event raises the log's last sequence number.
   */
  stateKey(): string {
    return this.stmts.stateKey.get() as string;
  }

  /** The sequence number of the newest event (0 for none); it moves with every event filed. */
  lastEventSeq(): number {
    return this.stmts.lastEventSeq.get() as number;
  }

  /** Events appended after `seq`, oldest first, at most `limit`, each with its position in the log. */
  eventsAfter(seq: number, limit: number): { seq: number; event: WorkspaceEvent }[] {
    return (this.stmts.eventsAfter.all(seq, limit) as { seq: number; data: string }[]).map((row) => ({
      seq: row.seq,
      event: JSON.parse(row.data) as WorkspaceEvent,
    }));
  }

  /**
   * Events stamped from `from` up to (not including) `to`, both ISO times, oldest first. The
   * comparison is on the stamps' text, which orders as time for the store's own UTC stamps.
   */
  eventsBetween(from: string, to: string): WorkspaceEvent[] {
    return (this.stmts.eventsBetween.all(from, to) as string[]).map((text) => JSON.parse(text) as WorkspaceEvent);
  }

  eventCount(): number {
    return this.stmts.eventCount.get() as number;
  }

  getMeta(key: string): string | undefined {
    return this.stmts.getMeta.get(key) as string | undefined;
  }

  setMeta(key: string, value: string): void {
    this.stmts.setMeta.run(key, value);
  }

  deleteMeta(key: string): void {
    this.stmts.deleteMeta.run(key);
  }

  /** Every meta entry whose key starts with `prefix`, in key order. */
  metaWithPrefix(prefix: string): Array<{ key: string; value: string }> {
    return this.stmts.metaByPrefix.all(prefix, prefix) as Array<{ key: string; value: string }>;
  }

  close(): void {
    if (this.db.open) this.db.close();
  }
}
