import type { MemoryGroup } from '../../format/documents';
import type { MemoryFilter } from '../../shell/view-props';

/** The groups that name the filter's product and employee and contain its query, in their order. */
export function filterMemory(groups: readonly MemoryGroup[], filter: MemoryFilter): MemoryGroup[] {
  const query = filter.query.trim().toLowerCase();
  return groups.filter((group) => {
    if (filter.product && !group.entityIds.includes(filter.product)) return false;
    if (filter.employee && !group.entityIds.includes(filter.employee)) return false;
    if (query === '') return true;
    const text = [group.title, group.path, group.excerpt, group.kinds.join(' '), group.entityIds.join(' ')]
      .join(' ')
      .toLowerCase();
    return text.includes(query);
  });
}
