import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { fillPlaceholders } from 'src/i18n';
import { renderMarkdown } from '../format/markdown';
import { PAGE_SIZE } from '../model/enums';
import { classes } from './buttons';

export interface PaginationProps {
  page: number;
  pageCount: number;
  total: number;
  onPage: (page: number) => void;
  t: Translate;
}

/** Nothing for 8 items or fewer; otherwise "Page x/y, n total" with Previous and Next. */
export function Pagination({ page, pageCount, total, onPage, t }: PaginationProps) {
  if (total <= PAGE_SIZE) return null;
  return (
    <div class="pagination">
      <span>{fillPlaceholders(t('pagination.page'), { page, pageCount, total })}</span>
      <button type="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        {t('pagination.prev')}
      </button>
      <button type="button" disabled={page >= pageCount} onClick={() => onPage(page + 1)}>
        {t('pagination.next')}
      </button>
    </div>
  );
}

/** Markdown rendered and sanitised; rendered again only when the text changes. */
export function MarkdownPreview({ text }: { text: string }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  return <div class="markdown-preview" dangerouslySetInnerHTML={{ __html: html }} />;
}

export type Tone = 'neutral' | 'ok' | 'warn';

export function MetricCard({
  label,
  value,
  tone = 'neutral',
}: {
  label: string;
  value: ComponentChildren;
  tone?: Tone;
}) {
  return (
    <div class={classes('metric', tone)}>
      <span class="metric-label">{label}</span>
      <strong class="metric-value">{value}</strong>
      <i class="metric-dot" aria-hidden="true" />
    </div>
  );
}

/** A two-column definition list; labels must be distinct within one grid. */
export function InfoGrid({ items }: { items: readonly (readonly [string, ComponentChildren])[] }) {
  return (
    <dl class="info-grid">
      {items.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function DetailText({ title, text }: { title: string; text: string | null | undefined }) {
  if (!text) return null;
  return (
    <section class="detail-section">
      <h3>{title}</h3>
      <p>{text}</p>
    </section>
  );
}

export function DetailList({ title, items, t }: { title: string; items: readonly string[]; t: Translate }) {
  return (
    <section class="detail-section">
      <h3>{title}</h3>
      {items.length === 0 ? (
        <p>{t('info.none')}</p>
      ) : (
        <ul>
          {items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function EmptyState({ title, detail }: { title: string; detail?: ComponentChildren }) {
  return (
    <div class="empty-state" data-testid="empty-state">
      <strong>{title}</strong>
      {detail !== undefined && detail !== '' && <p>{detail}</p>}
    </div>
  );
}

export function MutedNote({ text }: { text: string }) {
  return <p class="muted">{text}</p>;
}
