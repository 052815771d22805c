import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { ShieldAlert } from 'lucide-preact';

/** The shell's current error text, for the dialogs and drawers that sit over the shell's notice. */
export const NoticeContext = createContext<string | null>(null);

/** The shell's error repeated inside a dialog or drawer, where the person is looking. */
export function LayerNotice() {
  const text = useContext(NoticeContext);
  if (text === null) return null;
  return (
    <p class="notice error layer-notice" role="alert" data-testid="layer-notice">
      <ShieldAlert size={16} aria-hidden="true" />
      <span>{text}</span>
    </p>
  );
}
