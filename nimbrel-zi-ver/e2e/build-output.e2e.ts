import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BUDGET, brotliSize } from '../scripts/brotli-sizes';
import { DIST } from './support/service';

describe('the UI build', () => {
  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  const assets = readdirSync(join(DIST, 'assets'));

  it('is one page with one hashed module script and one hashed stylesheet, both absolute and anonymous', () => {
    expect(assets.filter((name) => name.endsWith('.js'))).toHaveLength(1);
    expect(assets.filter((name) => name.endsWith('.css'))).toHaveLength(1);
    const [script] = assets.filter((name) => name.endsWith('.js'));
    const [stylesheet] = assets.filter((name) => name.endsWith('.css'));
    expect(script).toMatch(/^index-[\w-]{8}\.js$/);
    expect(stylesheet).toMatch(/^index-[\w-]{8}\.css$/);

    const page = new DOMParserLike(html);
    expect(page.attr('html', 'lang')).toBe('zh-CN');
    expect(html).toMatch(/<meta charset="UTF-8"/i);
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0"');
    expect(page.text('title')).toBe('Nimbrel');
    expect(html.match(/<script\b/g)).toHaveLength(1);
    expect(html).toContain(`<script type="module" crossorigin src="/assets/${script}"></script>`);
    expect(html.match(/<link rel="stylesheet"/g)).toHaveLength(1);
    expect(html).toContain(`<link rel="stylesheet" crossorigin href="/assets/${stylesheet}">`);
    expect(page.inner('body').trim()).toBe('<div id="root"></div>');
  });

  it('stays within the Brotli budget of the finished UI', () => {
    for (const name of assets) {
      const size = brotliSize(readFileSync(join(DIST, 'assets', name)));
      const budget = name.endsWith('.js') ? BUDGET.script : BUDGET.stylesheet;
      expect(size, name).toBeLessThanOrEqual(budget);
    }
  });
});

/** Just enough reading of the small page to check its parts. */
class DOMParserLike {
  constructor(private readonly html: string) {}
  attr(tag: string, name: string): string | undefined {
    return new RegExp(`<${tag}\\b[^>]*\\b${name}="([^"]*)"`, 'i').exec(this.html)?.[1];
  }
  text(tag: string): string | undefined {
    return new RegExp(`<${tag}>([^<]*)</${tag}>`, 'i').exec(this.html)?.[1];
  }
  inner(tag: string): string {
    return new RegExp(`<${tag}>([\\s\\S]*)</${tag}>`, 'i').exec(this.html)?.[1] ?? '';
  }
}
