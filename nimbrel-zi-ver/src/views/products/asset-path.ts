/**
 * Whether an asset path can be a run's folder: runs need an absolute folder path. An empty path is fine
 * (runs then work in a folder of their own); a relative path, a `~` path or a URL is not.
 */
export function assetPathNeedsWarning(path: string | null | undefined): boolean {
  const trimmed = (path ?? '').trim();
  return trimmed !== '' && !trimmed.startsWith('/');
}

/** Cancelling the chooser is no failure worth a word. */
export function isChooserCancel(message: string): boolean {
  return /^No directory was chosen/.test(message);
}
