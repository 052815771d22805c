import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  LOCALES,
  createTranslator,
  fillPlaceholders,
  hasText,
  initialLocale,
  isLocale,
  knownText,
  translate,
  translateKey,
  type MessageKey,
} from './index';

describe('locales', () => {
  it('lists the languages in the order of the language select', () => {
    expect(LOCALES).toEqual(['zh-CN', 'ja', 'en']);
  });

  it.each([
    ['zh-CN', true],
    ['ja', true],
    ['en', true],
    ['zh', false],
    ['ja-JP', false],
    ['EN', false],
    [undefined, false],
  ])('recognises %s as a locale: %s', (value, expected) => {
    expect(isLocale(value)).toBe(expected);
  });
});

describe('translate', () => {
  it.each([
    ['app.brand', 'Nimbrel'],
    ['punctuation.colon', ': '],
  ])('shows the English text of %s in a Japanese UI, which has none of its own', (key, english) => {
    expect(translate('ja', key)).toBe(english);
  });

  it('shows English in a Chinese UI only for keys the Chinese catalog lacks', () => {
    expect(translate('zh-CN', 'field.type')).toBe('Type');
    expect(translate('zh-CN', 'form.save')).toBe('保存');
    expect(translate('zh-CN', 'field.max_concurrent_tasks')).not.toBe(
      translate('en', 'field.max_concurrent_tasks'),
    );
  });

  it('prefers the selected language over English', () => {
    expect(translate('ja', 'confirm.rejectReason')).toBe('ZI Ver で拒否しました。');
    expect(translate('zh-CN', 'confirm.rejectReason')).toBe('在 ZI Ver 中拒绝。');
    expect(translate('en', 'confirm.rejectReason')).toBe('Rejected in ZI Ver.');
  });

  it.each(LOCALES)('gives back a key that no catalog holds unchanged in %s', (locale) => {
    expect(translate(locale, 'status.queued')).toBe('status.queued');
    expect(translate(locale, '')).toBe('');
  });

  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])(
    'does not mistake the inherited member %s for a catalog text',
    (key) => {
      for (const locale of LOCALES) expect(translate(locale, key)).toBe(key);
    },
  );

  it.each(LOCALES)('names the languages in the %s UI, English always as "English"', (locale) => {
    const t = createTranslator(locale);
    expect(t('locale.en')).toBe('English');
    if (locale !== 'en') {
      expect(t('locale.zh-CN')).toBe('中文');
      expect(t('locale.ja')).toBe('日本語');
    }
  });
});

describe('createTranslator', () => {
  it('looks keys up in the locale it was built for', () => {
    const t = createTranslator('ja');
    expect(t('nav.board')).toBe('ワークボード');
    expect(t('nav.board')).toBe(t('nav.board'));
    expect(createTranslator('en')('nav.board')).toBe('Work Board');
  });

  it('lets a view tell a composed key with a text from one without', () => {
    const t = createTranslator('zh-CN');
    const statusLabel = (word: string) => translateKey(t, `status.${word}`);
    expect(statusLabel('running')).toBe('运行中');
    expect(statusLabel('queued')).toBe('status.queued');
    expect(hasText(t, 'status.running')).toBe(true);
    expect(hasText(t, 'memoryKind.weekly-digest')).toBe(false);
    // A key that only English holds still counts as having a text.
    expect(hasText(t, 'field.stage')).toBe(true);
    expect(knownText(t, 'status.running')).toBe('运行中');
    expect(knownText(t, 'status.queued')).toBeUndefined();
  });
});

describe('fillPlaceholders', () => {
  const en = createTranslator('en');

  it('fills a count with its decimal text, with no plural forms', () => {
    expect(fillPlaceholders(en('settings.capabilityCount'), { count: 1 })).toBe('1 capabilities');
    expect(fillPlaceholders(en('board.moreTasks'), { count: 12 })).toBe('Load 12 more');
    expect(fillPlaceholders(en('settings.version'), { version: 7 })).toBe('version 7');
  });

  it('fills several placeholders of one text', () => {
    expect(fillPlaceholders(en('pagination.page'), { page: 2, pageCount: 3, total: 17 })).toBe(
      'Page 2/3, 17 total',
    );
  });

  it('replaces only the first occurrence of each placeholder', () => {
    expect(fillPlaceholders('{count} of {count}', { count: 3 })).toBe('3 of {count}');
  });

  it('leaves placeholders without a value as they are', () => {
    expect(fillPlaceholders('Page {page}/{pageCount}', { page: 1 })).toBe('Page 1/{pageCount}');
  });

  const filled: ReadonlyArray<readonly [MessageKey, Readonly<Record<string, number>>]> = [
    ['board.moreTasks', { count: 4 }],
    ['idea.referenceCount', { count: 4 }],
    ['settings.capabilityCount', { count: 4 }],
    ['settings.activeEmployees', { count: 4 }],
    ['settings.version', { version: 4 }],
    ['pagination.page', { page: 4, pageCount: 5, total: 40 }],
  ];

  it.each(LOCALES)('leaves no placeholder unfilled in %s', (locale) => {
    const t = createTranslator(locale);
    for (const [key, values] of filled) {
      const text = fillPlaceholders(t(key), values);
      expect(text, key).not.toMatch(/[{}]/);
      expect(text, key).toContain('4');
    }
  });
});

describe('initialLocale', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ['zh-CN', 'zh-CN'],
    ['zh-TW', 'zh-CN'],
    ['zh-Hans-CN', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['ja-JP', 'ja'],
    ['ja', 'ja'],
    ['en-US', 'en'],
    ['en-GB', 'en'],
    ['fr-FR', 'en'],
    ['ko', 'en'],
    ['ZH', 'en'],
    ['JA-JP', 'en'],
    [' zh-CN', 'en'],
    ['', 'en'],
    [null, 'en'],
  ])('starts in the locale for the preferred language tag %j: %s', (tag, locale) => {
    expect(initialLocale(tag)).toBe(locale);
  });

  it('reads the browser language when given no tag', () => {
    vi.stubGlobal('navigator', { language: 'ja-JP' });
    expect(initialLocale()).toBe('ja');
    vi.stubGlobal('navigator', { language: 'zh-TW' });
    expect(initialLocale()).toBe('zh-CN');
  });

  it('falls back to English without a browser language', () => {
    vi.stubGlobal('navigator', undefined);
    expect(initialLocale()).toBe('en');
  });
});
