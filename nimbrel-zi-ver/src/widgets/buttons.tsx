import type { ComponentChildren, ComponentType } from 'preact';
import type { LucideProps } from 'lucide-preact';

export type Icon = ComponentType<LucideProps>;

export function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

/** A 13 px turning ring, hidden from assistive technology. */
export function Spinner() {
  return <span class="spinner" aria-hidden="true" />;
}

export interface ActionButtonProps {
  loading?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  children?: ComponentChildren;
  className?: string;
  title?: string;
  type?: 'button' | 'submit';
  testId?: string;
}

/** A button that shows a spinner and is disabled while its action runs. */
export function ActionButton({
  loading,
  disabled,
  onClick,
  children,
  className,
  title,
  type = 'button',
  testId,
}: ActionButtonProps) {
  return (
    <button
      type={type}
      class={classes(className, loading && 'is-loading')}
      disabled={Boolean(disabled || loading)}
      onClick={onClick}
      title={title}
      data-testid={testId}
    >
      {loading && <Spinner />}
      {children}
    </button>
  );
}

export interface IconButtonProps {
  label: string;
  onClick?: () => void;
  className?: string;
  loading?: boolean;
  disabled?: boolean;
  icon: Icon;
  testId?: string;
}

/** A 36 px square button whose label is its tooltip and accessible name; its icon spins while loading. */
export function IconButton({
  label,
  onClick,
  className,
  loading,
  disabled,
  icon: IconComponent,
  testId,
}: IconButtonProps) {
  return (
    <button
      type="button"
      class={classes('icon-button', className, loading && 'loading')}
      title={label}
      aria-label={label}
      disabled={Boolean(disabled || loading)}
      onClick={onClick}
      data-testid={testId}
    >
      <IconComponent size={17} aria-hidden="true" />
    </button>
  );
}
