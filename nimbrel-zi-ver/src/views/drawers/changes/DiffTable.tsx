import { useMemo } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { parseDiff } from '../../../model/changes';
import { fill } from './words';

/** One file's diff as rows of old and new line numbers beside the line, in the theme's add and remove tones. */
export function DiffTable({ path, diff, t }: { path: string; diff: string; t: Translate }) {
  const rows = useMemo(() => parseDiff(diff), [diff]);
  const label = fill(t, 'changes.diffOf', { path });
  return (
    <div class="diff-scroll" tabIndex={0} role="region" aria-label={label}>
      <table class="diff-table">
        <caption class="visually-hidden">{label}</caption>
        <thead class="visually-hidden">
          <tr>
            <th scope="col">{t('changes.oldLine')}</th>
            <th scope="col">{t('changes.newLine')}</th>
            <th scope="col">{t('changes.lineText')}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={index} class={`diff-${row.kind}`}>
              <td class="diff-number">{row.old ?? ''}</td>
              <td class="diff-number">{row.new ?? ''}</td>
              <td class="diff-text">{row.text}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
