import type { Translate } from 'src/i18n';

/** A field's value as the conflict panel shows it: lists joined, nothing as "None". */
export function conflictValueText(value: unknown, t: Translate): string {
  if (Array.isArray(value)) return value.length === 0 ? t('info.none') : value.map(String).join(', ');
  if (value === null || value === undefined || value === '') return t('info.none');
  return String(value);
}
