import { offerFile, filenameFromDisposition } from './download';
import { serviceErrorMessage } from './errors';
import { fetchWithToken, readJson } from './request';

/** Downloads the whole change of a task's branch as a patch file and offers it to the person. */
export async function downloadTaskPatch(id: string): Promise<void> {
  const response = await fetchWithToken(`/api/tasks/${encodeURIComponent(id)}/changes/patch`, {
    method: 'GET',
    headers: { Accept: 'text/x-diff' },
  });
  if (response.status < 200 || response.status > 299) {
    throw new Error(serviceErrorMessage(await readJson(response)) ?? `Download failed: ${response.status}`);
  }
  const filename = filenameFromDisposition(response.headers.get('content-disposition')) || `${id}.patch`;
  offerFile(await response.blob(), filename);
}
