import { serviceErrorMessage } from './errors';
import { lastPathSegment } from '../format/text';
import { fetchWithToken, readJson } from './request';

export interface DownloadedFile {
  data: Blob;
  filename: string;
}

/**
 * The file name of a `content-disposition` header: `filename*=UTF-8''…` first, then a quoted `filename`,
 * both percent-decoded (a malformed escape throws). An unquoted `filename` is not recognised.
 */
export function filenameFromDisposition(header: string | null | undefined): string | undefined {
  if (!header) return undefined;
  const extended = /(?:^|;)\s*filename\*\s*=\s*UTF-8''([^;]*)/i.exec(header);
  if (extended) return decodeURIComponent(extended[1].trim());
  const quoted = /(?:^|;)\s*filename\s*=\s*"([^"]*)"/i.exec(header);
  if (quoted) return decodeURIComponent(quoted[1]);
  return undefined;
}

/** Downloads a document's bytes; no configuration fetch before it and no token retry after it. */
export async function downloadDocument(path: string): Promise<DownloadedFile> {
  const response = await fetchWithToken(`/api/documents/download?path=${encodeURIComponent(path)}`, {
    method: 'GET',
    headers: { Accept: 'application/octet-stream' },
  });
  if (response.status < 200 || response.status > 299) {
    const body = await readJson(response);
    throw new Error(serviceErrorMessage(body) ?? `Download failed: ${response.status}`);
  }
  // An empty name would leave the browser to invent one, so it counts as none.
  const filename =
    filenameFromDisposition(response.headers.get('content-disposition')) || lastPathSegment(path);
  return { data: await response.blob(), filename };
}

/** Downloads a document and hands it to the browser through a temporary link and object URL. */
export async function saveDownload(path: string): Promise<void> {
  const { data, filename } = await downloadDocument(path);
  offerFile(data, filename);
}

/** Hands bytes to the browser as a download named `filename`. */
export function offerFile(data: Blob, filename: string): void {
  const objectUrl = URL.createObjectURL(data);
  try {
    const link = document.createElement('a');
    link.href = objectUrl;
    link.download = filename;
    link.style.display = 'none';
    document.body.appendChild(link);
    try {
      link.click();
    } finally {
      link.remove();
    }
  } finally {
    URL.revokeObjectURL(objectUrl);
  }
}
