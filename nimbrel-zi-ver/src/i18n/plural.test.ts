import { describe, expect, it } from 'vitest';
import { createTranslator } from './index';
import { countText } from './plural';

describe('countText', () => {
  it.each([
    ['en', 1, '1 capability'],
    ['en', 2, '2 capabilities'],
    ['en', 0, '0 capabilities'],
    ['ja', 1, '1 個の機能'],
    ['zh-CN', 1, '1 项能力'],
  ] as const)('in %s counts %d as %j', (locale, count, text) => {
    expect(countText(createTranslator(locale), 'settings.capabilityCount', count)).toBe(text);
  });
});
