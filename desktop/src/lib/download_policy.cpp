#include "lib/download_policy.h"

#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "lib/capability.h"

namespace nimbrel {

void accept_ui_downloads(QWebEngineProfile* profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        const QWebEnginePage* page = download->page();
        if (page == nullptr || !is_granted_page(app_capability(), page->url())) {
            download->cancel();
            return;
        }
        // A fresh home may have no download directory yet.
        QDir().mkpath(download->downloadDirectory());
        download->accept();
    });
}

}  // namespace nimbrel
