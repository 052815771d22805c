import net from 'node:net';
import type { Readable } from 'node:stream';

const READ_BUFFER_BYTES = 64 * 1024;

export interface PipeReader {
  /** Settles once the pipe has closed (every writer gone) or the reader was destroyed. */
  closed: Promise<void>;
  isClosed: boolean;
  destroy(): void;
}

/**
 * Reads a child's output pipe into one reused buffer. A child's stream allocates a fresh 64 KiB
 * buffer for every read, and 200 MB of output left some 40 MiB of them in the service's RSS before
 * they were collected; with one buffer the RSS stays flat. `onChunk` gets a view of that buffer,
 * valid only during the call: whatever keeps bytes copies them.
 */
export function readPipe(stream: Readable | null, onChunk: (chunk: Buffer) => void): PipeReader {
  if (!stream) return { closed: Promise.resolve(), isClosed: true, destroy: () => undefined };
  // The pipe's handle is taken over by a socket that reads into a buffer of its own (`onread`);
  // the child's stream is never read, so it never competes for the data.
  const handle = (stream as unknown as { _handle?: unknown })._handle;
  const buffer = Buffer.alloc(READ_BUFFER_BYTES);
  const options = {
    handle,
    readable: true,
    writable: false,
    onread: { buffer, callback: (bytes: number, into: Buffer) => void onChunk(into.subarray(0, bytes)) },
  };
  const socket = handle ? new net.Socket(options as unknown as net.SocketConstructorOpts) : undefined;
  const source: Readable = socket ?? stream;
  if (!socket) stream.on('data', onChunk);
  source.on('error', () => undefined); // a reset pipe ends like a closed one
  const reader: PipeReader = {
    closed: new Promise<void>((resolve) =>
      source.once('close', () => {
        reader.isClosed = true;
        resolve();
      }),
    ),
    isClosed: false,
    destroy: () => {
      source.destroy();
      stream.destroy();
    },
  };
  return reader;
}
