/*
 * Decides which new-window requests go to the system opener and ties that decision to a page's
 * newWindowRequested signal. A request that passes is handed to the opener; any other is only
 * logged.
 */
#include "lib/link_policy.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

#include "lib/platform.h"
#include "paths/paths.h"

namespace nimbrel {

bool opens_outside(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    // A mailto address needs a non-empty path (the recipient), so "mailto:" alone is refused.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    // A web address needs a host, so "http:foo", which has none, is refused.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void open_new_windows_outside(QWebEnginePage* page) {
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page, [](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (!opens_outside(url)) {
            debug_log("new window refused " + url.scheme().toStdString());
            return;
        }
        // The outcome is the browser's business; the page has nothing to show for it.
        open_url_with_default_app(url);
    });
}

}  // namespace nimbrel
