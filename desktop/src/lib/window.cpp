#include "lib/window.h"

#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include "lib/capability.h"
#include "lib/platform.h"

namespace nimbrel {
namespace {

QPointer<WebWindow> the_main_window;

// The page runs the configuration only when it is the UI itself (the app's
// origin or the loopback development server), so a page elsewhere never
// receives the service token.
QString guarded_init_script(const QString& init_script) {
    return QStringLiteral(
               "(function () {"
               " var l = window.location;"
               " if (window !== window.top) return;"
               " if (!(l.protocol === '%1:' && l.hostname === '%2') &&"
               " !(l.protocol === 'http:' && (l.hostname === '127.0.0.1' || l.hostname === 'localhost'))) return;"
               " %3"
               "})();")
        .arg(QLatin1String(kAppScheme), QLatin1String(kAppHost), init_script);
}

}  // namespace

WebWindow::WebWindow(QString label, HostBridge::Handler handler)
    : label_(std::move(label)), handler_(std::move(handler)) {
    const bool is_main = label_ == QLatin1String(kMainWindowLabel);
    setObjectName(label_);
    setAttribute(Qt::WA_DeleteOnClose, !is_main);
    attach_bridge(page(), label_, handler_);
    // Notifications are the host's alone: a page asking to show its own is
    // refused at once rather than left waiting for an answer.
    connect(page(), &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                if (feature == QWebEnginePage::Notifications) {
                    page()->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                }
            });
    // A page may close a window it opened itself; the main window stays.
    if (!is_main) {
        connect(page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    }
}

void WebWindow::closeEvent(QCloseEvent* event) {
    if (!close_handler_) {
        QWebEngineView::closeEvent(event);
        return;
    }
    event->ignore();
    close_handler_(this);
}

QWebEngineView* WebWindow::createWindow(QWebEnginePage::WebWindowType) {
    static int count = 0;
    auto* window = new WebWindow(QStringLiteral("window-%1").arg(++count), handler_);
    window->resize(960, 640);
    window->show();
    return window;
}

QUrl main_window_url() {
#ifdef NIMBREL_DEV_URL
    return QUrl(QStringLiteral(NIMBREL_DEV_URL));
#else
    return QUrl(QStringLiteral("%1://%2/index.html").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)));
#endif
}

WebWindow* create_main_window(const QString& init_script, HostBridge::Handler handler) {
    auto* window = new WebWindow(QString::fromLatin1(kMainWindowLabel), std::move(handler));
    window->page()->scripts().insert(
        document_script(QStringLiteral("nimbrel-config"), guarded_init_script(init_script), false));

    // The title stays empty: the page's own title is not shown in the title bar.
    QObject::disconnect(window->page(), &QWebEnginePage::titleChanged, window, nullptr);
    window->setWindowTitle(QString());
    window->resize(1280, 860);
    window->setMinimumSize(960, 640);
    window->setUrl(main_window_url());
    show_empty_title(window);
    window->show();
    bring_to_front(window);
    the_main_window = window;
    return window;
}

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

WebWindow* main_window() {
    return the_main_window.data();
}

void hide_main_window(WebWindow* window) {
    set_skip_taskbar(window, true);
    window->hide();
    set_regular_presence(false);
}

void show_main_window() {
    WebWindow* window = main_window();
    if (window == nullptr) return;
    set_regular_presence(true);
    set_skip_taskbar(window, false);
    window->show();
    bring_to_front(window);
}

}  // namespace nimbrel
