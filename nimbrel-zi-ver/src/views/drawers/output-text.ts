/** Pure pieces of the output panel: sizes in bytes, line counts, and where shown text may start. */

/** The most of an attempt's log the panel holds while it follows the end; the whole log stays on disk. */
export const KEEP_BYTES = 256 * 1024;

/** Bytes of a text in UTF-8, without building the bytes. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff) {
      bytes += 4;
      index += 1;
    } else bytes += 3;
  }
  return bytes;
}

export function countLines(text: string): number {
  let lines = 0;
  for (let index = text.indexOf('\n'); index !== -1; index = text.indexOf('\n', index + 1)) lines += 1;
  return lines;
}

/**
 * Text read from the middle of a log starts at a whole line: the part before the first line break (a
 * cut line, perhaps a cut character) is left out. Answers the text kept and the bytes left out.
 */
export function fromWholeLine(text: string): { text: string; skippedBytes: number } {
  const lineEnd = text.indexOf('\n');
  if (lineEnd === -1) return { text, skippedBytes: 0 };
  const skipped = text.slice(0, lineEnd + 1);
  return { text: text.slice(lineEnd + 1), skippedBytes: utf8Length(skipped) };
}

/** The longest start of `text` whose UTF-8 form is at most `bytes` long, never half a character. */
export function utf8Prefix(text: string, bytes: number): string {
  let used = 0;
  let index = 0;
  while (index < text.length) {
    const code = text.charCodeAt(index);
    const pair = code >= 0xd800 && code <= 0xdbff;
    const size = code < 0x80 ? 1 : code < 0x800 ? 2 : pair ? 4 : 3;
    if (used + size > bytes) break;
    used += size;
    index += pair ? 2 : 1;
  }
  return text.slice(0, index);
}

/** "256 KiB" style sizes for the earlier-output line. */
export function kibibytes(bytes: number): number {
  return Math.max(1, Math.round(bytes / 1024));
}
