/**
 * The one catalogue of error kinds the service answers with. Handlers throw an `ApiError`
 * (usually through `createError`); the server's error handler renders it as
 * `{"error": {"message": …, "code": …}}` with its status. Tests assert on `code`.
 */

/** Every error code, with the HTTP status it gets unless the thrower says otherwise. */
export const ERROR_KINDS = {
  /** Missing or wrong `x-nimbrel-token`. */
  ERR_UNAUTHORIZED: 401,
  /** `Host` header is not 127.0.0.1 or localhost with the service's port (DNS rebinding). */
  ERR_FORBIDDEN_HOST: 403,
  /** A cross-origin request from an origin other than the desktop web view's. */
  ERR_FORBIDDEN_ORIGIN: 403,
  /** No route for this method and path. */
  ERR_ROUTE_NOT_FOUND: 404,
  /** A record, document or file that does not exist. */
  ERR_NOT_FOUND: 404,
  /** A request HTTP itself forbids, such as one with two Host headers. */
  ERR_BAD_REQUEST: 400,
  /** The request body is not valid JSON. */
  ERR_MALFORMED_JSON: 400,
  /** The JSON request body nests objects and arrays deeper than the service accepts. */
  ERR_BODY_TOO_DEEP: 400,
  /** The request body (or an upload) exceeds its limit. */
  ERR_BODY_TOO_LARGE: 413,
  /** The request's content type is not accepted by this route. */
  ERR_UNSUPPORTED_MEDIA_TYPE: 415,
  /** A field is missing or holds an invalid value. */
  ERR_VALIDATION: 400,
  /** A document path that leaves the document roots or reaches runtime/ or state/. */
  ERR_PATH_REFUSED: 400,
  /** An edit carried a stale expected version. */
  ERR_VERSION_CONFLICT: 409,
  /** An action the record's current status does not allow. */
  ERR_ACTION_REFUSED: 409,
  /** A task branch that cannot be merged without conflicts; the changes list them. */
  ERR_MERGE_CONFLICT: 409,
  /** The person's checkout holds changes that a merge there would touch. */
  ERR_CHECKOUT_DIRTY: 409,
  /** A record with this id already exists, or a similar conflict. */
  ERR_CONFLICT: 409,
  /** Too many files, or a file too large, in an upload. */
  ERR_UPLOAD_LIMIT: 413,
  /** A desktop facility (directory chooser, adapter program) is unavailable or was cancelled. */
  ERR_UNAVAILABLE: 409,
  /** Anything unexpected; the message never carries internals such as the token. */
  ERR_INTERNAL: 500,
} as const;

export type ErrorCode = keyof typeof ERROR_KINDS;

export class ApiError extends Error {
  readonly code: ErrorCode;
  readonly status: number;

  constructor(code: ErrorCode, message: string, status: number = ERROR_KINDS[code]) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.status = status;
  }

  /** The JSON body the service answers with. */
  toJSON(): { error: { message: string; code: ErrorCode } } {
    return { error: { message: this.message, code: this.code } };
  }
}

/** Fastify-style constructor: `throw createError('ERR_VERSION_CONFLICT', 'Tasks changed …', 409)`. */
export function createError(code: ErrorCode, message: string, status?: number): ApiError {
  return new ApiError(code, message, status ?? ERROR_KINDS[code]);
}

// Shorthands for the most common kinds, so messages stay uniform.

export function notFound(message: string): ApiError {
  return createError('ERR_NOT_FOUND', message);
}

export function invalid(message: string): ApiError {
  return createError('ERR_VALIDATION', message);
}

export function refused(message: string): ApiError {
  return createError('ERR_ACTION_REFUSED', message);
}

/** "Stale tasks version: expected 3, current 4. Reload and try again." */
export function versionConflict(collection: string, expected: number, current: number): ApiError {
  return createError(
    'ERR_VERSION_CONFLICT',
    `Stale ${collection} version: expected ${expected}, current ${current}. Reload and try again.`,
  );
}

export const TOKEN_ERROR_MESSAGE = 'Missing or invalid Runtime Control API token';
