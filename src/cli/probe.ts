/** Short-lived connections to the service: a TCP liveness check and the identity request. */
import http from 'node:http';
import net from 'node:net';
import { TOKEN_HEADER } from '../server/security.js';

export const LOOPBACK = '127.0.0.1';

export function portAccepts(port: number, timeoutMs = 250): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ host: LOOPBACK, port });
    const finish = (result: boolean) => {
      socket.destroy();
      resolve(result);
    };
    socket.setTimeout(timeoutMs, () => finish(false));
    socket.once('connect', () => finish(true));
    socket.once('error', () => finish(false));
  });
}

export interface Identity {
  service: string;
  pid: number;
  hq: string;
}

/** Asks the service who it is; undefined when it does not answer as our service in time. */
export function fetchIdentity(port: number, token: string, timeoutMs = 1500): Promise<Identity | undefined> {
  return new Promise((resolve) => {
    const request = http.request(
      {
        host: LOOPBACK,
        port,
        path: '/service/identity',
        method: 'GET',
        headers: { host: `${LOOPBACK}:${port}`, [TOKEN_HEADER]: token, connection: 'close' },
        timeout: timeoutMs,
      },
      (response) => {
        const chunks: Buffer[] = [];
        response.on('data', (chunk: Buffer) => chunks.push(chunk));
        response.on('end', () => {
          if (response.statusCode !== 200) return resolve(undefined);
          try {
            const body = JSON.parse(Buffer.concat(chunks).toString('utf8')) as Partial<Identity>;
            const valid = typeof body.pid === 'number' && typeof body.hq === 'string';
            resolve(valid ? (body as Identity) : undefined);
          } catch {
            resolve(undefined);
          }
        });
        response.on('error', () => resolve(undefined));
      },
    );
    request.on('timeout', () => request.destroy());
    request.on('error', () => resolve(undefined));
    request.end();
  });
}
