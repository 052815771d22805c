/*
 * Builds the single main web window, keeps track of it, and moves it between shown and hidden.
 * create_main_window installs the configuration script before loading, fixes the title and size,
 * loads the UI, shows the window and records it in a guarded pointer. main_window,
 * hand_page_new_config and the show and hide functions all reach the window through that pointer,
 * so they do nothing once it is gone.
 */
#include "lib/window.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWebEnginePage>

#include "lib/app.h"
#include "lib/config_script.h"
#include "lib/link_policy.h"
#include "lib/navigation_policy.h"
#include "lib/platform.h"

namespace nimbrel {
namespace {

// QPointer clears itself when the window is destroyed, so main_window then returns null.
QPointer<WebWindow> the_main_window;

}  // namespace

WebWindow::WebWindow(QString label, HostBridge::Handler handler) : label_(std::move(label)) {
    setObjectName(label_);
    setPage(new AppPage(this));
    attach_bridge(page(), label_, std::move(handler));
    open_new_windows_outside(page());
    // Notifications are the host's alone: a page asking to show its own is
    // refused at once rather than left waiting for an answer.
    connect(page(), &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                // Other permission requests get no answer here.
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
    // Ignoring the event keeps the window open, and the handler decides what happens instead.
    event->ignore();
    close_handler_(this);
}

QWebEngineView* WebWindow::createWindow(QWebEnginePage::WebWindowType) {
    // Returning null means no view is created for the page's new-window request.
    return nullptr;
}

WebWindow* create_main_window(const QString& config_script, HostBridge::Handler handler) {
    auto* window = new WebWindow(QString::fromLatin1(kMainWindowLabel), std::move(handler));
    install_config_script(window->page(), config_script);

    // The product's name, whatever the page calls itself: task switchers and
    // window managers show it.
    QObject::disconnect(window->page(), &QWebEnginePage::titleChanged, window, nullptr);
    window->setWindowTitle(QString::fromLatin1(kProductName));
    window->resize(1280, 860);
    window->setMinimumSize(960, 640);
    window->setUrl(main_window_url());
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
    // Without a script, such as when there is no token, the page keeps its earlier configuration.
    const auto script = supervisor.frontend_config_script();
    if (script) install_config_script(window->page(), QString::fromStdString(*script));
}

void hide_main_window(WebWindow* window) {
    // The taskbar entry is dropped before hiding, and the app's regular presence only after it;
    // show_main_window undoes these steps in reverse order.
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
