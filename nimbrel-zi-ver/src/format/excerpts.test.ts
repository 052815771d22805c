import { describe, expect, it } from 'vitest';
import { flattenExcerpt, sectionExcerpt } from './excerpts';

describe('card excerpts read as text, not Markdown', () => {
  it.each([
    [
      '## Login page\n\nShipped the **form** and `validate()`.',
      'Login page Shipped the form and validate().',
    ],
    ['> Quoted *lesson* here', 'Quoted lesson here'],
    ['See [the report](reports/task-1.md) and ![chart](a.png)', 'See the report and chart'],
    ['- [x] done item\n- [ ] open item', 'done item open item'],
    ['| Page | State |\n|---|---|\n| login | shipped |', 'Page · State login · shipped'],
    ['keeps snake_case and 2 * 3 = 6 as written', 'keeps snake_case and 2 * 3 = 6 as written'],
  ])('flattens %j to %j', (markdown, text) => expect(flattenExcerpt(markdown)).toBe(text));

  it('takes a preferred section and drops its heading marks', () => {
    const page = '# Product kit\n\n## Durable Takeaway\n\n**Annual** plans sell best, see `pricing.md`.';
    expect(sectionExcerpt(page, ['Durable Takeaway'])).toBe('Annual plans sell best, see pricing.md.');
  });
});
