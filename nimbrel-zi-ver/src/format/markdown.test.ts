import { describe, expect, it } from 'vitest';
import { renderMarkdown, sanitizeHtml } from './markdown';

function parse(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

describe('renderMarkdown', () => {
  it('renders GitHub-flavoured tables, strike-through, autolinks and hard line breaks', () => {
    const root = parse(
      renderMarkdown('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ https://example.test\nline two'),
    );
    expect(root.querySelectorAll('table td')).toHaveLength(2);
    expect(root.querySelector('del')?.textContent).toBe('old');
    expect(root.querySelector('a')?.getAttribute('href')).toBe('https://example.test');
    expect(root.querySelector('p:last-child br')).not.toBeNull();
  });

  it('opens every link in a new window without a referrer', () => {
    const link = parse(renderMarkdown('[docs](https://example.test "Docs")')).querySelector('a')!;
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noreferrer');
    expect(link.getAttribute('title')).toBe('Docs');
  });

  it.each([
    ['[x](javascript:alert(1))', null],
    ['[x](JaVaScRiPt:alert(1))', null],
    ['<a href="data:text/html,hi">x</a>', null],
    ['<a href=" javascript:alert(1)">x</a>', null],
    ['[x](mailto:a@b.test)', 'mailto:a@b.test'],
    ['[x](/reports/a.md)', '/reports/a.md'],
    ['[x](#top)', '#top'],
    ['[x](HTTP://example.test)', 'HTTP://example.test'],
  ])('link %j keeps href %j', (markdown, href) => {
    expect(parse(renderMarkdown(markdown)).querySelector('a')?.getAttribute('href') ?? null).toBe(href);
  });

  it('strips event handlers and styles, also from elements nested in elements that are not allowed', () => {
    const html = renderMarkdown(
      '<form action="/x"><img src="x.png" onerror="alert(1)" alt="pic" style="x"></form>',
    );
    const root = parse(html);
    expect(root.querySelector('form')).toBeNull();
    const img = root.querySelector('img')!;
    expect([...img.attributes].map((a) => a.name).sort()).toEqual(['alt']);
    expect(html).not.toContain('onerror');
  });

  it('keeps an image with a safe source', () => {
    const img = parse(renderMarkdown('![chart](https://example.test/c.png)')).querySelector('img')!;
    expect(img.getAttribute('src')).toBe('https://example.test/c.png');
    expect(img.getAttribute('alt')).toBe('chart');
  });

  it('shows the text of a script element as plain text', () => {
    const html = renderMarkdown('before\n\n<script>alert("x")</script>\n\nafter');
    const root = parse(html);
    expect(root.querySelector('script')).toBeNull();
    expect(root.textContent).toContain('alert("x")');
  });
});

describe('sanitizeHtml', () => {
  it.each([
    ['<iframe src="https://x.test"></iframe>text', 'text'],
    ['<svg><g><script>1</script></g></svg>', '1'],
    ['<p class="x" id="y" data-a="b">p</p>', '<p>p</p>'],
    ['<!-- note --><em>e</em>', '<em>e</em>'],
    [
      '<section><div><span title="t" onclick="x">s</span></div></section>',
      '<div><span title="t">s</span></div>',
    ],
    [
      '<math><mi>x</mi></math><table><tbody><tr><td>1</td></tr></tbody></table>',
      'x<table><tbody><tr><td>1</td></tr></tbody></table>',
    ],
  ])('cleans %j to %j', (html, clean) => {
    expect(sanitizeHtml(html)).toBe(clean);
  });

  it('leaves no element outside the allow-list and no attribute outside its four', () => {
    const hostile =
      '<div><object data="x"><embed src="y"></object><a href="https://ok.test" onmouseover="x" style="y">ok</a>' +
      '<base href="https://evil.test/"><link rel="import" href="z"><meta http-equiv="refresh" content="0">' +
      '<input autofocus onfocus="x"><button formaction="javascript:x">b</button><style>*{}</style></div>';
    const root = parse(sanitizeHtml(hostile));
    const allowed = new Set(['DIV', 'A']);
    for (const element of root.querySelectorAll('*')) {
      expect(allowed.has(element.tagName)).toBe(true);
      for (const attribute of element.attributes) {
        expect(['href', 'title', 'alt', 'src', 'target', 'rel']).toContain(attribute.name);
      }
    }
    expect(root.textContent).toBe('okb*{}');
  });
});
