import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ArrowDown } from 'lucide-preact';
import { fillPlaceholders, type Translate } from 'src/i18n';
import { api as defaultApi } from '../../api/client';
import { countLines, fromWholeLine, KEEP_BYTES, kibibytes, utf8Length, utf8Prefix } from './output-text';
import { useOutputFeed, type OutputSource } from './useOutputFeed';

/** How close to the end counts as "at the end": the view follows new output only from there. */
const END_SLACK_PX = 24;

/** The text on screen: text nodes appended to the `<pre>`, never one string replaced as a whole. */
interface Shown {
  nodes: { node: Text; bytes: number }[];
  bytes: number;
  /** Byte offset in the log of the first shown character. */
  start: number;
}

export interface OutputPanelProps {
  taskId: string;
  live: boolean;
  enabled: boolean;
  t: Translate;
  source?: OutputSource;
  /** The attempt shown, once known. */
  onAttempt?: (attempt: number) => void;
}

/**
 * An attempt's output that reads like a terminal: it opens at the tail, appends what comes, follows the
 * end while the person is there, and trims old text only then. Scrolled up, nothing moves under the
 * person; a button says how many lines came meanwhile and jumps to the end. Earlier output can be loaded.
 */
export function OutputPanel({ taskId, live, enabled, t, source = defaultApi, onAttempt }: OutputPanelProps) {
  const boxRef = useRef<HTMLPreElement>(null);
  const shownRef = useRef<Shown>({ nodes: [], bytes: 0, start: 0 });
  const followingRef = useRef(true);
  const [earlier, setEarlier] = useState(0);
  const [newLines, setNewLines] = useState(0);
  const [empty, setEmpty] = useState(true);
  const [loadingEarlier, setLoadingEarlier] = useState(false);

  const atEnd = (box: HTMLElement) => box.scrollTop + box.clientHeight >= box.scrollHeight - END_SLACK_PX;

  /** While following, the head goes once the panel holds more than it keeps; it then starts at a line. */
  const trim = () => {
    const shown = shownRef.current;
    let cutMidLine = false;
    while (shown.bytes > KEEP_BYTES && shown.nodes.length > 1) {
      const first = shown.nodes.shift()!;
      first.node.remove();
      shown.bytes -= first.bytes;
      shown.start += first.bytes;
      cutMidLine = !first.node.data.endsWith('\n');
    }
    const head = shown.nodes[0];
    if (cutMidLine && head) {
      // The rest of a cut line would read as a line of its own: the text starts at the next whole one.
      const { text, skippedBytes } = fromWholeLine(head.node.data);
      head.node.data = text;
      head.bytes -= skippedBytes;
      shown.bytes -= skippedBytes;
      shown.start += skippedBytes;
    }
    setEarlier(shown.start);
  };

  const append = (text: string) => {
    const box = boxRef.current;
    if (!box) return;
    const node = document.createTextNode(text);
    const bytes = utf8Length(text);
    box.append(node);
    shownRef.current.nodes.push({ node, bytes });
    shownRef.current.bytes += bytes;
    setEmpty(false);
    if (followingRef.current) {
      trim();
      box.scrollTop = box.scrollHeight;
    } else {
      setNewLines((count) => count + countLines(text));
    }
  };

  useOutputFeed(
    taskId,
    { live, enabled },
    {
      start: (attempt, earlierBytes) => {
        boxRef.current?.replaceChildren();
        shownRef.current = { nodes: [], bytes: 0, start: earlierBytes };
        followingRef.current = true;
        setEarlier(earlierBytes);
        setNewLines(0);
        setEmpty(true);
        onAttempt?.(attempt);
      },
      append,
      end: () => undefined,
    },
    source,
  );

  const onScroll = () => {
    const box = boxRef.current;
    if (!box) return;
    followingRef.current = atEnd(box);
    if (followingRef.current) setNewLines(0);
  };

  const jumpToEnd = () => {
    const box = boxRef.current;
    if (!box) return;
    followingRef.current = true;
    setNewLines(0);
    trim();
    box.scrollTop = box.scrollHeight;
  };

  /** The bytes before what is shown, up to one more window of them, put in front without a jump. */
  const loadEarlier = async () => {
    const box = boxRef.current;
    const shown = shownRef.current;
    if (!box || shown.start === 0) return;
    setLoadingEarlier(true);
    try {
      const from = Math.max(0, shown.start - KEEP_BYTES);
      let text = '';
      for (let offset = from; offset < shown.start;) {
        const page = await source.taskOutput(taskId, offset);
        text += utf8Prefix(page.text, shown.start - offset);
        if (page.next_offset <= offset) break;
        offset = page.next_offset;
      }
      const whole = from > 0 ? fromWholeLine(text) : { text, skippedBytes: 0 };
      const height = box.scrollHeight;
      const node = document.createTextNode(whole.text);
      box.prepend(node);
      const bytes = shown.start - from - whole.skippedBytes;
      shown.nodes.unshift({ node, bytes });
      shown.bytes += bytes;
      shown.start = from + whole.skippedBytes;
      // Kept where the person was reading: the new text sits above.
      box.scrollTop += box.scrollHeight - height;
      followingRef.current = false;
      setEarlier(shown.start);
    } catch {
      // The log may be gone with its attempt; what is shown stays.
    } finally {
      setLoadingEarlier(false);
    }
  };

  // Keep the end in view when the panel is first laid out with text.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (box && followingRef.current) box.scrollTop = box.scrollHeight;
  }, [empty]);

  return (
    <div class="output-panel">
      {earlier > 0 && (
        <p class="output-earlier muted">
          <span>{fillPlaceholders(t('outputPanel.earlier'), { kib: kibibytes(earlier) })}</span>
          <button
            type="button"
            class="link-button"
            disabled={loadingEarlier}
            onClick={() => void loadEarlier()}
            data-testid="output-earlier"
          >
            {t('outputPanel.loadEarlier')}
          </button>
        </p>
      )}
      {empty && <p class="muted">{t('output.empty')}</p>}
      <pre
        class="task-output"
        ref={boxRef}
        onScroll={onScroll}
        tabIndex={0}
        hidden={empty}
        data-testid="task-output-text"
      />
      {newLines > 0 && (
        <button type="button" class="output-new-lines" onClick={jumpToEnd} data-testid="output-new-lines">
          <ArrowDown size={14} aria-hidden="true" />
          {fillPlaceholders(newLines === 1 ? t('outputPanel.newLines.one') : t('outputPanel.newLines'), {
            count: newLines,
          })}
        </button>
      )}
    </div>
  );
}
