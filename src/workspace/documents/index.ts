/** The HQ's documents: walking folders, the cached listings, document kinds and the viewer's document. */
export { DocumentIndex, type BrainPage, type BrainRecordRef, type DocumentSummary, type MemoryEntry } from './cache.js';
export { isKnowledgePage } from './kinds.js';
export { MAX_DOCUMENT_BYTES, readDocument, type DocumentContent, type DocumentDownload } from './viewer.js';
