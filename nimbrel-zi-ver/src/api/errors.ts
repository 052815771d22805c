/** Display text of any failure: its message when it has one, its text form otherwise. */
export function errorMessage(error: unknown): string {
  if (error !== null && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === 'string' && message !== '') return message;
  }
  return String(error);
}

/** The service's `error.message` from a parsed error body, when it has a non-empty one. */
export function serviceErrorMessage(body: unknown): string | undefined {
  if (body === null || typeof body !== 'object') return undefined;
  const error = (body as { error?: unknown }).error;
  if (error === null || typeof error !== 'object') return undefined;
  const message = (error as { message?: unknown }).message;
  return typeof message === 'string' && message !== '' ? message : undefined;
}

/** A refusal of the service: its message, its error code (`ERR_VERSION_CONFLICT`, …) and HTTP status. */
export class ServiceError extends Error {
  readonly code: string | undefined;
  readonly status: number;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = 'ServiceError';
    this.status = status;
    this.code = code;
  }
}

/** The service's `error.code` from a parsed error body, when it has one. */
export function serviceErrorCode(body: unknown): string | undefined {
  if (body === null || typeof body !== 'object') return undefined;
  const error = (body as { error?: unknown }).error;
  if (error === null || typeof error !== 'object') return undefined;
  const code = (error as { code?: unknown }).code;
  return typeof code === 'string' && code !== '' ? code : undefined;
}

/** The error code of a failure, when the service refused with one. */
export function errorCode(failure: unknown): string | undefined {
  return failure instanceof ServiceError ? failure.code : undefined;
}

/** Whether an edit was refused because its record's collection changed since the form was opened. */
export function isVersionConflict(failure: unknown): boolean {
  return errorCode(failure) === 'ERR_VERSION_CONFLICT';
}
