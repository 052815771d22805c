import { Search } from 'lucide-preact';
import type { Icon } from './buttons';
import { classes } from './buttons';

export interface SearchBoxProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  /** The icon in front of the text; a magnifying glass unless given. */
  icon?: Icon;
  small?: boolean;
  testId?: string;
}

/** A search input with its icon; the placeholder is also its accessible name. */
export function SearchBox({
  value,
  onChange,
  placeholder,
  icon: IconComponent = Search,
  small,
  testId,
}: SearchBoxProps) {
  return (
    <label class={classes('search', small && 'small')}>
      <IconComponent size={small ? 15 : 17} aria-hidden="true" />
      <input
        type="search"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        data-testid={testId}
        onInput={(event) => onChange(event.currentTarget.value)}
      />
    </label>
  );
}
