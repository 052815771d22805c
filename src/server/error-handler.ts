/**
 * Renders every failure as `{"error": {"message", "code"}}` with a status outside 200-299:
 * the store's ApiErrors as thrown, Fastify's own errors mapped onto the catalogue, anything
 * else as a generic 500 whose details go to the log only.
 */
import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { ApiError, createError } from '../errors.js';
import { logError, redact } from './log.js';

export const JSON_BODY_LIMIT = 1024 * 1024;

const UPLOAD_LIMIT_CODES = new Set([
  'FST_REQ_FILE_TOO_LARGE',
  'FST_FILES_LIMIT',
  'FST_PARTS_LIMIT',
  'FST_FIELDS_LIMIT',
]);

export function toApiError(error: unknown): ApiError {
  if (error instanceof ApiError) return error;
  const fastifyError = error as Partial<FastifyError>;
  const code = fastifyError.code ?? '';
  const status = fastifyError.statusCode ?? 500;
  if (code === 'FST_ERR_CTP_BODY_TOO_LARGE') {
    return createError('ERR_BODY_TOO_LARGE', `Request body is larger than the limit of ${JSON_BODY_LIMIT} bytes.`);
  }
  if (UPLOAD_LIMIT_CODES.has(code)) {
    return createError('ERR_UPLOAD_LIMIT', `Upload refused: ${fastifyError.message ?? 'limit exceeded'}.`);
  }
  if (
    code === 'FST_ERR_CTP_INVALID_JSON_BODY' ||
    code === 'FST_ERR_CTP_EMPTY_JSON_BODY' ||
    error instanceof SyntaxError
  ) {
    return createError('ERR_MALFORMED_JSON', 'Request body is not valid JSON.');
  }
  if (code === 'FST_ERR_CTP_INVALID_MEDIA_TYPE' || status === 415) {
    return createError('ERR_UNSUPPORTED_MEDIA_TYPE', 'Unsupported content type; send application/json.');
  }
  if (fastifyError.validation) {
    return createError('ERR_VALIDATION', `Invalid request: ${fastifyError.message ?? 'validation failed'}.`);
  }
  if (status === 413) return createError('ERR_BODY_TOO_LARGE', 'Request body is too large.');
  if (status >= 400 && status < 500 && fastifyError.message) {
    return createError('ERR_VALIDATION', fastifyError.message, status);
  }
  return createError('ERR_INTERNAL', 'Internal error in Nimbrel ZI Ver; see runtime/zi-ver.log for details.');
}

export function sendError(reply: FastifyReply, error: ApiError): FastifyReply {
  return reply
    .code(error.status)
    .header('content-type', 'application/json; charset=utf-8')
    .send({ error: { message: redact(error.message), code: error.code } });
}

export function installErrorHandling(app: FastifyInstance): void {
  app.setErrorHandler((error: unknown, request: FastifyRequest, reply: FastifyReply) => {
    const apiError = toApiError(error);
    if (apiError.status >= 500)
      logError(`${request.method} ${request.routeOptions.url ?? 'unknown route'} failed`, error);
    return sendError(reply, apiError);
  });

  app.setNotFoundHandler((request: FastifyRequest, reply: FastifyReply) => {
    const pathOnly = request.url.split('?')[0] ?? '';
    return sendError(reply, createError('ERR_ROUTE_NOT_FOUND', `No such route: ${request.method} ${pathOnly}`));
  });
}
