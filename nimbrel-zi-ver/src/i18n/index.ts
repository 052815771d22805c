import { en, type Catalog, type MessageKey } from './en';
import { ja } from './ja';
import { zhCN } from './zh-CN';

export { en };
export type { Catalog, MessageKey };

/** The UI languages, in the order of the language select. */
export const LOCALES = ['zh-CN', 'ja', 'en'] as const;

export type Locale = (typeof LOCALES)[number];

/** The lookup handed to every view as `t`. */
export type Translate = (key: MessageKey) => string;

export const catalogs: Readonly<Record<Locale, Catalog>> = { 'zh-CN': zhCN, ja, en };

export function isLocale(value: unknown): value is Locale {
  return typeof value === 'string' && (LOCALES as readonly string[]).includes(value);
}

/**
 * The text of a key in a locale: the locale's own text, else the English text, else the key itself.
 * Takes any string so that keys composed from data words (`status.` and a status) can be looked up too.
 */
export function translate(locale: Locale, key: string): string {
  return lookup(catalogs[locale], key) ?? lookup(en, key) ?? key;
}

/** Builds the lookup for one locale; rebuild it only when the locale changes. */
export function createTranslator(locale: Locale): Translate {
  return (key) => translate(locale, key);
}

/**
 * Looks up a key composed at run time from a data word, such as `field.` and a record field's name.
 * The result is the key itself when no catalog holds it (see `knownText`).
 */
export function translateKey(t: Translate, key: string): string {
  return t(key as MessageKey);
}

/** The text of a key composed at run time, or undefined when no catalog holds it. */
export function knownText(t: Translate, key: string): string | undefined {
  const text = translateKey(t, key);
  // The lookup gives back the key itself when no catalog holds it.
  return text === key ? undefined : text;
}

/** Whether some catalog holds the key. */
export function hasText(t: Translate, key: string): boolean {
  return knownText(t, key) !== undefined;
}

/**
 * Replaces the first occurrence of each `{name}` placeholder with the decimal text of its number.
 * Placeholders without a value stay as they are.
 */
export function fillPlaceholders(text: string, values: Readonly<Record<string, number>>): string {
  let result = text;
  for (const [name, value] of Object.entries(values)) {
    // A replacer function keeps "$" sequences in the value from being read as patterns.
    result = result.replace(`{${name}}`, () => String(value));
  }
  return result;
}

/**
 * The locale the UI starts in, chosen from the preferred language tag (case-sensitive prefix test on the
 * unaltered tag). Nothing is stored: every start chooses again.
 */
export function initialLocale(languageTag: string | null | undefined = preferredLanguageTag()): Locale {
  if (languageTag?.startsWith('zh')) return 'zh-CN';
  if (languageTag?.startsWith('ja')) return 'ja';
  return 'en';
}

function preferredLanguageTag(): string | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator.language;
}

function lookup(catalog: Catalog, key: string): string | undefined {
  return Object.hasOwn(catalog, key) ? catalog[key as MessageKey] : undefined;
}
