#pragma once

// What happens to a download a page starts.

class QWebEngineProfile;
class QUrl;

namespace nimbrel {

// Saves what the UI hands to the browser as a download (a document's Download
// button) into the user's download directory under the suggested name, made
// unique so that nothing there is overwritten. Any other download is refused.
void accept_ui_downloads(QWebEngineProfile* profile);

// True for an object URL the UI's own origin made (what its Download button hands over).
bool is_own_blob_url(const QUrl& url);

}  // namespace nimbrel
