import { marked } from 'marked';

const ALLOWED_TAGS = new Set([
  'A',
  'BLOCKQUOTE',
  'BR',
  'CODE',
  'DEL',
  'DIV',
  'EM',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'HR',
  'IMG',
  'LI',
  'OL',
  'P',
  'PRE',
  'SPAN',
  'STRONG',
  'TABLE',
  'TBODY',
  'TD',
  'TH',
  'THEAD',
  'TR',
  'UL',
]);
const ALLOWED_ATTRIBUTES = new Set(['href', 'title', 'alt', 'src']);
const SAFE_URL = /^(?:https?:|mailto:|\/|#)/i;

function cleanElement(element: Element): void {
  for (const attribute of Array.from(element.attributes)) {
    const name = attribute.name.toLowerCase();
    const keep =
      ALLOWED_ATTRIBUTES.has(name) && (name === 'title' || name === 'alt' || SAFE_URL.test(attribute.value));
    if (!keep) element.removeAttribute(attribute.name);
  }
  if (element.tagName === 'A') {
    element.setAttribute('target', '_blank');
    element.setAttribute('rel', 'noreferrer');
  }
}

/** Depth-first walk: elements outside the allow-list are replaced by their children, which are cleaned too. */
function cleanChildren(parent: Node): void {
  let child = parent.firstChild;
  while (child) {
    const next = child.nextSibling;
    if (child.nodeType === Node.ELEMENT_NODE) {
      const element = child as Element;
      if (!ALLOWED_TAGS.has(element.tagName)) {
        const firstMoved = element.firstChild;
        while (element.firstChild) parent.insertBefore(element.firstChild, element);
        parent.removeChild(element);
        child = firstMoved ?? next;
        continue;
      }
      cleanElement(element);
      cleanChildren(element);
    } else if (child.nodeType !== Node.TEXT_NODE) {
      parent.removeChild(child);
    }
    child = next;
  }
}

/** Cleans an HTML text inside an inert template, so that nothing in it runs or loads meanwhile. */
export function sanitizeHtml(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  cleanChildren(template.content);
  return template.innerHTML;
}

/** GitHub-flavoured Markdown with hard line breaks, passed through the sanitiser. */
export function renderMarkdown(text: string): string {
  const html = marked.parse(text ?? '', { gfm: true, breaks: true, async: false });
  return sanitizeHtml(html);
}
