/**
 * Changes to the shape of an existing workspace database, applied once each in order; the
 * database's `user_version` counts how many it has had. A new database gets them all.
 */
import type { Db } from './database.js';

/** An event's time as SQL reads it; the time index is built on exactly this expression. */
export const EVENT_TIME = "json_extract(data, '$.timestamp')";

const MIGRATIONS: readonly string[] = [
  // The periodic reports read the events of a period through this index, not the whole log.
  `CREATE INDEX IF NOT EXISTS events_by_time ON events (${EVENT_TIME})`,
  // Tasks queued before a queue time was kept: their last change is the best time known.
  `UPDATE records SET data = json_set(data, '$.queued_at', json_extract(data, '$.updated_at'))
   WHERE collection = 'tasks' AND status IN ('assigned', 'running') AND json_type(data, '$.queued_at') IS NULL`,
  // Tasks from before a failed spec kept its reason have none.
  `UPDATE records SET data = json_set(data, '$.spec_error', json('null'))
   WHERE collection = 'tasks' AND json_type(data, '$.spec_error') IS NULL`,
];

export function migrate(db: Db): void {
  const applied = db.pragma('user_version', { simple: true }) as number;
  for (let index = applied; index < MIGRATIONS.length; index += 1) {
    db.transaction(() => {
      db.exec(MIGRATIONS[index]);
      db.pragma(`user_version = ${index + 1}`);
    }).immediate();
  }
}
