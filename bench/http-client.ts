/** A keep-alive HTTP/1.1 client for the benchmarks: one connection, one request at a time. */
import http from 'node:http';

export interface BenchClient {
  /** GET; resolves with the body's bytes as sent (for reading a payload, not for timing). */
  get(urlPath: string, headers?: Record<string, string>): Promise<Buffer>;
  /**
   * GET that counts the body's bytes and drops each chunk as it arrives: what is timed is the
   * server producing and sending the body, not this client copying it into one buffer.
   */
  poll(urlPath: string, headers?: Record<string, string>): Promise<number>;
  /** Sends `body` as JSON (POST unless told otherwise); resolves with the status. */
  post(urlPath: string, body: unknown, method?: string): Promise<number>;
  close(): void;
}

export function benchClient(port: number, baseHeaders: Record<string, string> = {}): BenchClient {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const request = (
    method: string,
    urlPath: string,
    headers: Record<string, string>,
    onData: (chunk: Buffer) => void,
    body?: string,
  ) =>
    new Promise<number>((resolve, reject) => {
      const sent = http.request(
        {
          host: '127.0.0.1',
          port,
          method,
          path: urlPath,
          agent,
          headers: { host: `127.0.0.1:${port}`, ...baseHeaders, ...headers },
        },
        (response) => {
          response.on('data', onData);
          response.on('end', () => resolve(response.statusCode ?? 0));
          response.on('error', reject);
        },
      );
      sent.on('error', reject);
      sent.end(body);
    });
  const ok = (urlPath: string, status: number) => {
    if (status !== 200) throw new Error(`${urlPath} answered ${status}`);
  };
  return {
    async get(urlPath, headers = {}) {
      const chunks: Buffer[] = [];
      ok(urlPath, await request('GET', urlPath, headers, (chunk) => chunks.push(chunk)));
      return Buffer.concat(chunks);
    },
    async poll(urlPath, headers = {}) {
      let bytes = 0;
      ok(
        urlPath,
        await request('GET', urlPath, headers, (chunk) => {
          bytes += chunk.length;
        }),
      );
      return bytes;
    },
    post(urlPath, body, method = 'POST') {
      return request(method, urlPath, { 'content-type': 'application/json' }, () => {}, JSON.stringify(body));
    },
    close() {
      agent.destroy();
    },
  };
}
