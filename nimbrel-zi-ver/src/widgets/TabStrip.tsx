import { classes } from './buttons';

export interface TabStripProps<T extends string> {
  label: string;
  tabs: readonly (readonly [T, string])[];
  selected: T;
  onSelect: (tab: T) => void;
  compact?: boolean;
}

/** A row of tab buttons; the selected one is marked active. */
export function TabStrip<T extends string>({ label, tabs, selected, onSelect, compact }: TabStripProps<T>) {
  return (
    <div class={classes('settings-tabs', compact && 'compact')} role="tablist" aria-label={label}>
      {tabs.map(([id, text]) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={id === selected}
          class={classes(id === selected && 'active')}
          onClick={() => onSelect(id)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
