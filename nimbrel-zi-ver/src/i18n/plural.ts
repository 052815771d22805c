import { fillPlaceholders, knownText, type MessageKey, type Translate } from './index';

const rules = new Map<string, Intl.PluralRules>();

function pluralRules(tag: string): Intl.PluralRules {
  let found = rules.get(tag);
  if (!found) {
    found = new Intl.PluralRules(tag);
    rules.set(tag, found);
  }
  return found;
}

/**
 * A count with its noun: the key's `.one` text where the locale's plural rules say "one" (English
 * "1 capability"), else the key's own text ("2 capabilities"; Chinese and Japanese use it for every count).
 */
export function countText(t: Translate, key: MessageKey, count: number): string {
  const one =
    pluralRules(t('locale.current')).select(count) === 'one' ? knownText(t, `${key}.one`) : undefined;
  return fillPlaceholders(one ?? t(key), { count });
}
