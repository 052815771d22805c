#include "lib/window.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWebEnginePage>

#include "lib/capability.h"
#include "lib/config_script.h"
#include "lib/link_policy.h"
#include "lib/platform.h"

namespace nimbrel {
namespace {

QPointer<WebWindow> the_main_window;

}  // namespace

WebWindow::WebWindow(QString label, HostBridge::Handler handler) : label_(std::move(label)) {
    setObjectName(label_);
    attach_bridge(page(), label_, std::move(handler));
    open_new_windows_outside(page());
    // Notifications are the host's alone: a page asking to show its own is
    // refused at once rather than left waiting for an answer.
    connect(page(), &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                if (feature == QWebEnginePage::Notifications) {
                    page()->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                }
            });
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
    return nullptr;
}

QUrl main_window_url() {
#ifdef NIMBREL_DEV_URL
    return QUrl(QStringLiteral(NIMBREL_DEV_URL));
#else
    return QUrl(QStringLiteral("%1://%2/index.html").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)));
#endif
}

WebWindow* create_main_window(const QString& config_script, HostBridge::Handler handler) {
    auto* window = new WebWindow(QString::fromLatin1(kMainWindowLabel), std::move(handler));
    install_config_script(window->page(), config_script);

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

WebWindow* main_window() {
    return the_main_window.data();
}

void hand_page_new_config(const Supervisor& supervisor) {
    WebWindow* window = main_window();
    if (window == nullptr) return;
    const auto script = supervisor.frontend_config_script();
    if (script) install_config_script(window->page(), QString::fromStdString(*script));
}

void hide_main_window(WebWindow* window) {
    set_skip_taskbar(window, true);
    window->hide();
    set_regular_presence(false);
}

void show_main_window(bool unminimise) {
    WebWindow* window = main_window();
    if (window == nullptr) return;
    set_regular_presence(true);
    set_skip_taskbar(window, false);
    if (unminimise && window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    bring_to_front(window);
}

}  // namespace nimbrel
