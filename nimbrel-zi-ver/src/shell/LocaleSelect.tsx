import { LOCALES, isLocale, translateKey, type Locale, type Translate } from 'src/i18n';

export interface LocaleSelectProps {
  locale: Locale;
  onChange: (locale: Locale) => void;
  t: Translate;
}

/** The language select of the top bar; every text switches at once. */
export function LocaleSelect({ locale, onChange, t }: LocaleSelectProps) {
  return (
    <label class="locale-select">
      <span>{t('app.locale')}</span>
      <select
        value={locale}
        aria-label={t('app.localeLabel')}
        data-testid="locale-select"
        onChange={(event) => {
          const value = event.currentTarget.value;
          if (isLocale(value)) onChange(value);
        }}
      >
        {LOCALES.map((code) => (
          <option key={code} value={code}>
            {translateKey(t, `locale.${code}`)}
          </option>
        ))}
      </select>
    </label>
  );
}
