import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { defaultOptionLabel } from '../format/labels';
import { parseList } from '../format/text';

export interface TextFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  type?: 'text' | 'number' | 'datetime-local' | 'date' | 'url' | 'email' | 'search';
}

export function TextField({ label, value, onChange, disabled, type = 'text' }: TextFieldProps) {
  return (
    <label class="field">
      <span>{label}</span>
      <input
        // Preact types each input type separately; the type is one of the text-like ones.
        {...({ type } as { type: 'text' })}
        value={value}
        disabled={disabled}
        onInput={(event) => onChange(event.currentTarget.value)}
      />
    </label>
  );
}

export interface TextAreaFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
}

export function TextAreaField({ label, value, onChange }: TextAreaFieldProps) {
  return (
    <label class="field span-2">
      <span>{label}</span>
      <textarea value={value} onInput={(event) => onChange(event.currentTarget.value)} />
    </label>
  );
}

export interface ListFieldProps {
  label: string;
  value: readonly string[];
  onChange: (value: string[]) => void;
}

/**
 * A list edited as one item per line. The raw text is kept while it still reads as the list handed in,
 * so a separator typed at the end does not vanish; the list handed out always follows `parseList`.
 */
export function ListField({ label, value, onChange }: ListFieldProps) {
  const [raw, setRaw] = useState(() => value.join('\n'));
  const shown = sameList(parseList(raw), value) ? raw : value.join('\n');
  return (
    <TextAreaField
      label={label}
      value={shown}
      onChange={(text) => {
        setRaw(text);
        onChange(parseList(text));
      }}
    />
  );
}

function sameList(left: readonly string[], right: readonly string[]): boolean {
  return left.length === right.length && left.every((item, index) => item === right[index]);
}

export interface SelectFieldProps {
  label: string;
  value: string;
  options: readonly string[];
  onChange: (value: string) => void;
  t: Translate;
  compact?: boolean;
  optionLabel?: (value: string) => string | undefined | null;
  emptyLabel?: string;
  testId?: string;
}

/**
 * A labelled select; the empty value reads the empty-choice text or "Any". A stored value that is not
 * among the options (an adapter since disabled, a department since removed) is shown, selected, as
 * "(unavailable)" rather than as a blank that would still send the old value.
 */
export function SelectField({
  label,
  value,
  options,
  onChange,
  t,
  compact,
  optionLabel,
  emptyLabel,
  testId,
}: SelectFieldProps) {
  const textOf = (option: string) => {
    if (option === '') return emptyLabel || t('filter.any');
    return optionLabel?.(option) || defaultOptionLabel(option, t);
  };
  const unavailable = !options.includes(value);
  const listed = unavailable ? [value, ...options] : options;
  return (
    <label class={compact ? 'field compact' : 'field'}>
      <span>{label}</span>
      <select
        value={value}
        aria-label={compact ? label : undefined}
        data-testid={testId}
        onChange={(event) => onChange(event.currentTarget.value)}
      >
        {listed.map((option) => (
          <option key={option} value={option}>
            {unavailable && option === value ? `${textOf(option)} ${t('form.unavailable')}` : textOf(option)}
          </option>
        ))}
      </select>
    </label>
  );
}
