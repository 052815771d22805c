import type { Translate } from 'src/i18n';

/** The refusal of a Save whose number fields spell no number: "Max attempts: not a number". */
export function notANumber(labels: readonly string[], t: Translate): string {
  return `${labels.join(', ')}${t('punctuation.colon')}${t('form.notANumber')}`;
}
