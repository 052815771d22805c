import { knownText, type Translate } from 'src/i18n';
import { errorCode, errorMessage } from '../api/errors';

/** What a failure reads like: a sentence in the UI's language, and the service's own words beside it. */
export interface FailureText {
  sentence: string;
  /** The service's or the browser's text, when the sentence does not already say it. */
  detail: string | null;
}

/** The start of the message of a request that could not be sent at all (see `networkFailure`). */
const UNREACHABLE_PREFIX = 'Runtime Control API request failed';

/**
 * A refusal of the service read by its error code (`serviceError.ERR_VERSION_CONFLICT`), with the
 * service's message as detail; a request that never reached the service reads as unreachable. Any other
 * failure shows its own message.
 */
export function describeFailure(failure: unknown, t: Translate): FailureText {
  const message = errorMessage(failure);
  const code = errorCode(failure);
  if (code !== undefined) {
    const sentence = knownText(t, `serviceError.${code}`) ?? t('serviceError.other');
    return { sentence, detail: message };
  }
  if (message.startsWith(UNREACHABLE_PREFIX)) {
    return { sentence: t('serviceError.unreachable'), detail: message };
  }
  return { sentence: message, detail: null };
}
