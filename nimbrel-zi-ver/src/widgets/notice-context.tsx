import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import type { FailureText } from '../format/service-failure';
import { FailureNotice } from './FailureNotice';

export interface ShellNotice {
  text: FailureText;
  t: Translate;
}

/** The shell's current error, for the dialogs and drawers that sit over the shell's notice. */
export const NoticeContext = createContext<ShellNotice | null>(null);

/** The shell's error repeated inside a dialog or drawer, where the person is looking. */
export function LayerNotice() {
  const notice = useContext(NoticeContext);
  if (notice === null) return null;
  return <FailureNotice text={notice.text} t={notice.t} className="layer-notice" testId="layer-notice" />;
}
