import { ShieldAlert } from 'lucide-preact';

/** The shell's one error notice. */
export function ErrorNotice({ text }: { text: string }) {
  return (
    <div class="notice error" role="alert" data-testid="error-notice">
      <ShieldAlert size={17} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}
