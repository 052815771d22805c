/**
 * A number field's text read on Save: the number it spells, or null when it spells none (empty text
 * included). The field itself keeps the text as typed, so "-" or "1." can be typed on the way.
 */
export function numberFromText(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** A number as the text a number field starts with; none is empty. */
export function numberText(value: number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

/** A money amount with two decimals in the language's own number format ("1.50", "1,234.00"). */
export function moneyText(value: number, languageTag: string): string {
  return new Intl.NumberFormat(languageTag, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(
    value,
  );
}
