import type { Translate } from 'src/i18n';
import { assetPathNeedsWarning } from './asset-path';

export interface AssetPathNotesProps {
  path: string | null | undefined;
  /** Why the directory chooser gave no folder, as the service said it. */
  chooserError: string | null;
  /** The field the notes belong to, so that assistive technology reads them with it. */
  id: string;
  t: Translate;
}

/** What the person should know about the asset path, right beside it. */
export function AssetPathNotes({ path, chooserError, id, t }: AssetPathNotesProps) {
  const warn = assetPathNeedsWarning(path);
  return (
    <span id={id}>
      {chooserError && (
        <p class="field-warning" role="alert" data-testid="asset-chooser-error">
          {chooserError}
        </p>
      )}
      {warn && (
        <p class="field-warning" data-testid="asset-path-warning">
          {t('products.assetNotFolder')}
        </p>
      )}
    </span>
  );
}
