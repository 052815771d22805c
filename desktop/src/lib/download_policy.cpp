#include "lib/download_policy.h"

#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "lib/navigation_policy.h"
#include "paths/paths.h"

namespace nimbrel {

bool is_own_blob_url(const QUrl& url) {
    // "blob:nimbrel://localhost/<id>": the origin that made the object URL follows the scheme.
    return url.scheme() == QLatin1String("blob") && is_own_origin(QUrl(url.path()));
}

void accept_ui_downloads(QWebEngineProfile* profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        // The download's own URL decides, not the page that shows it: a frame
        // of another origin inside the UI must not start one.
        if (!is_own_blob_url(download->url())) {
            debug_log("download refused " + download->url().scheme().toStdString());
            download->cancel();
            return;
        }
        // A fresh home may have no download directory yet.
        QDir().mkpath(download->downloadDirectory());
        download->accept();
    });
}

}  // namespace nimbrel
