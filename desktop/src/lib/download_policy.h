#pragma once

// What happens to a download a page starts.

class QWebEngineProfile;

namespace nimbrel {

// Saves what the UI hands to the browser as a download (a document's Download
// button) into the user's download directory under the suggested name, made
// unique so that nothing there is overwritten. Downloads started by pages
// other than the UI's are refused.
void accept_ui_downloads(QWebEngineProfile* profile);

}  // namespace nimbrel
