import { useEffect, useRef, useState } from 'preact/hooks';
import { FileText, FolderOpen, RefreshCw, Wrench } from 'lucide-preact';
import type { MessageKey, Translate } from 'src/i18n';
import { Spinner, classes, type Icon } from '../widgets/buttons';

export type DesktopActionKey = 'open-hq' | 'open-log' | 'restart';

const ITEMS: readonly { key: DesktopActionKey; label: MessageKey; icon: Icon }[] = [
  { key: 'open-hq', label: 'desktop.openHq', icon: FolderOpen },
  { key: 'open-log', label: 'desktop.openLog', icon: FileText },
  { key: 'restart', label: 'desktop.restart', icon: RefreshCw },
];

export interface DesktopMenuProps {
  pending: DesktopActionKey | null;
  onAction: (key: DesktopActionKey) => void;
  t: Translate;
}

/** The desktop menu, shown only inside the desktop host. */
export function DesktopMenu({ pending, onAction, t }: DesktopMenuProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const label = t('desktop.menu');
  return (
    <div class="desktop-menu" ref={root}>
      <button
        type="button"
        class={classes('desktop-menu-trigger', pending !== null && 'is-loading')}
        title={label}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={pending !== null}
        onClick={() => setOpen((value) => !value)}
      >
        {pending !== null ? <Spinner /> : <Wrench size={16} aria-hidden="true" />}
        <span>{label}</span>
      </button>
      {open && (
        <div class="desktop-menu-popover" role="menu">
          {ITEMS.map(({ key, label: itemLabel, icon: ItemIcon }) => (
            <button
              key={key}
              type="button"
              role="menuitem"
              class={classes(key === 'restart' && pending === 'restart' && 'is-loading')}
              onClick={() => {
                setOpen(false);
                onAction(key);
              }}
            >
              <ItemIcon size={16} aria-hidden="true" />
              {t(itemLabel)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
