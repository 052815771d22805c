import { X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { IconButton } from '../../widgets/buttons';

export function DrawerHead({
  id,
  title,
  t,
  onClose,
}: {
  id: string;
  title: string;
  t: Translate;
  onClose: () => void;
}) {
  return (
    <header class="drawer-head">
      <div>
        <p class="eyebrow">{id}</p>
        <h2>{title}</h2>
      </div>
      <IconButton label={t('task.close')} icon={X} onClick={onClose} testId="drawer-close" />
    </header>
  );
}
