import type { Translate } from 'src/i18n';
import { employeeLabel, fieldLabel } from '../../format/labels';
import type { Snapshot } from '../../model/types';
import type { FieldChange } from './spec-changes';

function Value({ change, side, names, t }: { change: FieldChange; side: 'before' | 'after' } & Shown) {
  if (change.kind === 'list') {
    const items = change[side];
    if (items.length === 0) return <>{t('info.none')}</>;
    return (
      <ul>
        {items.map((item, index) => (
          <li key={index}>{item}</li>
        ))}
      </ul>
    );
  }
  const text = change[side];
  if (text === '') return <>{t('info.none')}</>;
  return <>{change.field === 'assignee_employee_id' ? employeeLabel(names, text, t) : text}</>;
}

interface Shown {
  names: Pick<Snapshot, 'employees'>;
  t: Translate;
}

/** A revision's proposal, one row per changed field: the spec now beside what it would become. */
export function SpecChanges({ changes, names, t }: { changes: readonly FieldChange[] } & Shown) {
  return (
    <section class="spec-changes" data-testid="spec-changes">
      <h4>{t('confirm.changes')}</h4>
      {changes.length === 0 ? (
        <p class="muted">{t('confirm.noChanges')}</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th scope="col">{t('confirm.field')}</th>
              <th scope="col">{t('confirm.before')}</th>
              <th scope="col">{t('confirm.after')}</th>
            </tr>
          </thead>
          <tbody>
            {changes.map((change) => (
              <tr key={change.field} data-field={change.field}>
                <th scope="row">{fieldLabel(change.field, t)}</th>
                <td class="before">
                  <Value change={change} side="before" names={names} t={t} />
                </td>
                <td>
                  <Value change={change} side="after" names={names} t={t} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
