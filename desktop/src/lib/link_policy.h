#pragma once

// Where a page's requests for a new window go: links the UI opens in a new
// window (Markdown links, window.open) are web or mail addresses for the
// person's own browser or mail program. The app never opens a second web
// window: one without an address bar would be an easy disguise for a page
// pretending to be Nimbrel.

#include <QUrl>

class QWebEnginePage;

namespace nimbrel {

// True for the schemes handed to the system opener: http, https and mailto.
bool opens_outside(const QUrl& url);

// Sends every new-window request of the page to the system opener when its
// address opens outside, and refuses it otherwise.
void open_new_windows_outside(QWebEnginePage* page);

}  // namespace nimbrel
