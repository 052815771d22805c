export * from './text';
export * from './dates';
export * from './labels';
export * from './payloads';
export * from './excerpts';
export * from './documents';
export { renderMarkdown, sanitizeHtml } from './markdown';
