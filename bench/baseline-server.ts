/**
 * The HTTP baselines of the snapshot benchmark, run as a process of their own as the service is:
 * a bare node:http server holding a JSON payload (read from the file named on the command line).
 *   GET /prebuilt   sends the payload's bytes, encoded once at start: the cost of HTTP alone.
 *   GET /stringify  encodes the payload with JSON.stringify on every request, then sends it.
 * Prints its port on stdout once it listens, and ends when its standard input closes (the
 * benchmark that started it is done or gone).
 */
import { readFileSync } from 'node:fs';
import http from 'node:http';

const payload: unknown = JSON.parse(readFileSync(process.argv[2]!, 'utf8'));
const prebuilt = Buffer.from(JSON.stringify(payload));

function send(response: http.ServerResponse, body: Buffer | string): void {
  const length = typeof body === 'string' ? Buffer.byteLength(body) : body.length;
  response.writeHead(200, { 'content-type': 'application/json; charset=utf-8', 'content-length': length });
  response.end(body);
}

const server = http.createServer((request, response) => {
  if (request.url === '/prebuilt') return send(response, prebuilt);
  if (request.url === '/stringify') return send(response, JSON.stringify(payload));
  response.writeHead(404).end();
});
server.keepAliveTimeout = 60_000;
server.listen(0, '127.0.0.1', () => {
  const address = server.address();
  process.stdout.write(`${typeof address === 'object' && address ? address.port : 0}\n`);
});
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
