export { api, type ApiClient } from './client';
export { host, invokeHost, type HostClient } from './host';
export { errorMessage } from './errors';
export { apiBase, apiToken, inDesktopHost } from './globals';
export { request, expectedVersionHeader, resolveUrl, type RequestOptions } from './request';
export { ensureRuntimeConfig, refreshRuntimeConfig, applyRuntimeConfig } from './runtime-config';
export { downloadDocument, filenameFromDisposition, saveDownload, type DownloadedFile } from './download';
