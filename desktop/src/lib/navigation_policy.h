#pragma once

// Where the main window's page may go. It stays on the UI's own origin (the
// embedded pages, or the development server in a development build): a page
// elsewhere would read the token the configuration script hands out and call
// the host. Web addresses leave for the person's browser; anything else,
// and a URL or file dropped onto the window, goes nowhere.

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

namespace nimbrel {

// The URL the main window loads: the embedded page, or, in a development
// build, the running service's own address (serve_ui_from_service).
QUrl main_window_url();

// A development build: from now on the window loads the UI as the service at
// this URL serves it, and that origin alone is the app's own. Set once, at
// setup, from the service that was started, so that whatever else listens on
// the service's preferred port never gets the page, the token or the bridge.
void serve_ui_from_service(const QUrl& service_url);

// The origin of main_window_url() as "scheme://host[:port]".
QString own_origin();

// True for a URL on own_origin().
bool is_own_origin(const QUrl& url);

enum class Navigation {
    load,          // the page goes there
    open_outside,  // refused here, handed to the system opener
    refuse,        // refused, nothing else happens
};

// What a navigation to url does. Frames inside the page keep loading what
// they load: they never get the bridge nor the configuration.
Navigation judge_navigation(const QUrl& url, bool main_frame);

// The main window's page: navigations pass judge_navigation, drops navigate nowhere.
class AppPage : public QWebEnginePage {
    Q_OBJECT

   public:
    explicit AppPage(QObject* parent);

   protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

}  // namespace nimbrel
