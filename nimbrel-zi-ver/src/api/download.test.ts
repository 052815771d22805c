import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, fakeHost, serviceError, text } from '../test/fakes';
import { downloadDocument, filenameFromDisposition, saveDownload } from './download';

describe('filenameFromDisposition', () => {
  it.each([
    [null, undefined],
    ['attachment', undefined],
    [`attachment; filename*=UTF-8''%E5%91%A8%E6%8A%A5.md`, '周报.md'],
    [`attachment; FILENAME*=utf-8''a%20b.md; size=3`, 'a b.md'],
    [`attachment; filename="fallback.md"; filename*=UTF-8''%E6%97%A5.md`, '日.md'],
    ['attachment; filename="a%20b.txt"', 'a b.txt'],
    ['attachment; Filename="report.md"', 'report.md'],
    ['attachment; filename=plain.txt', undefined],
  ])('reads %j as %j', (header, name) => {
    expect(filenameFromDisposition(header)).toBe(name);
  });

  it('fails on a malformed percent escape', () => {
    expect(() => filenameFromDisposition('attachment; filename="bad%E0%A4%A.txt"')).toThrow(URIError);
  });
});

// The test document's Blob has neither text() nor arrayBuffer(); its FileReader reads it as a browser would.
function blobText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

describe('downloadDocument', () => {
  it('asks for bytes with the token and names the file from the header', async () => {
    window.__NIMBREL_API_BASE__ = 'http://127.0.0.1:4317';
    window.__NIMBREL_TOKEN__ = 'tok';
    const { requests } = fakeFetch(
      text('# hi', 200, { 'content-disposition': `attachment; filename*=UTF-8''%E5%91%A8.md` }),
    );
    const file = await downloadDocument('reports/2024/weekly-report.md');
    expect(requests[0]).toMatchObject({
      method: 'GET',
      url: 'http://127.0.0.1:4317/api/documents/download?path=reports%2F2024%2Fweekly-report.md',
      headers: { Accept: 'application/octet-stream', 'x-nimbrel-token': 'tok' },
    });
    expect(file.filename).toBe('周.md');
    expect(await blobText(file.data)).toBe('# hi');
  });

  it.each([
    ['reports/2024/weekly-report.md', 'weekly-report.md'],
    ['outputs\\win\\result.csv', 'result.csv'],
    ['/', 'download'],
  ])('without the header names %s as %s', async (path, name) => {
    fakeFetch(text('x'));
    expect((await downloadDocument(path)).filename).toBe(name);
  });

  it.each([`attachment; filename=""`, `attachment; filename*=UTF-8''`])(
    'names the file after the path when the header %s gives an empty name',
    async (disposition) => {
      fakeFetch(text('x', 200, { 'content-disposition': disposition }));
      expect((await downloadDocument('reports/a.md')).filename).toBe('a.md');
    },
  );

  it.each([
    [serviceError('Path is outside the document roots', 403), 'Path is outside the document roots'],
    [text('gone', 404), 'Download failed: 404'],
  ])('fails with the service message or the status', async (response, message) => {
    fakeFetch(response);
    await expect(downloadDocument('x.md')).rejects.toThrow(message);
  });

  it('neither fetches the configuration first nor retries a token error inside the desktop host', async () => {
    window.__NIMBREL_API_BASE__ = 'http://127.0.0.1:4317';
    window.__NIMBREL_TOKEN__ = 'expired';
    const invoke = fakeHost({ desktop_runtime_config: () => ({ token: 'new' }) });
    const { requests } = fakeFetch(serviceError('Missing or invalid Runtime Control API token', 401));
    await expect(downloadDocument('x.md')).rejects.toThrow('Missing or invalid Runtime Control API token');
    expect(invoke).not.toHaveBeenCalled();
    expect(requests).toHaveLength(1);
  });
});

describe('saveDownload', () => {
  function stubObjectUrls() {
    const create = vi.fn(() => 'blob:nimbrel/1');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    return { create, revoke };
  }

  it('activates a temporary link named after the file and releases the object URL', async () => {
    fakeFetch(text('bytes', 200, { 'content-disposition': 'attachment; filename="out.txt"' }));
    const { create, revoke } = stubObjectUrls();
    const clicked: { href: string; download: string; attached: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, attached: document.body.contains(this) });
    });
    await saveDownload('outputs/out.txt');
    expect(create).toHaveBeenCalledTimes(1);
    expect(clicked).toEqual([{ href: 'blob:nimbrel/1', download: 'out.txt', attached: true }]);
    expect(document.body.querySelector('a')).toBeNull();
    expect(revoke).toHaveBeenCalledWith('blob:nimbrel/1');
  });

  it('releases the object URL and removes the link when activation fails', async () => {
    fakeFetch(text('bytes'));
    const { revoke } = stubObjectUrls();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(saveDownload('a.md')).rejects.toThrow('blocked');
    expect(revoke).toHaveBeenCalledWith('blob:nimbrel/1');
    expect(document.body.querySelector('a')).toBeNull();
  });
});
