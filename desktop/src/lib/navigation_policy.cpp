/*
 * Works out the app's own origin, either from the embedded scheme and host or from a service URL
 * set in a development build. It judges main-frame navigations against that origin. AppPage
 * applies the judgement in acceptNavigationRequest and also reloads the UI whenever the main frame
 * ends up on another origin. own_origin is recomputed on each call, so serve_ui_from_service
 * changes every later check.
 */
#include "lib/navigation_policy.h"

#include <QTimer>
#include <QWebEngineSettings>

#include "lib/capability.h"
#include "lib/platform.h"
#include "paths/paths.h"

namespace nimbrel {
namespace {

QString origin_of(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                        QUrl::StripTrailingSlash);
}

// Empty unless a development build serves the UI from the service.
QUrl& service_ui_url() {
    // This function-local static stays empty until serve_ui_from_service writes it.
    static QUrl url;
    return url;
}

}  // namespace

void serve_ui_from_service(const QUrl& service_url) {
    service_ui_url() = service_url.resolved(QUrl(QStringLiteral("/")));
}

QUrl main_window_url() {
    if (!service_ui_url().isEmpty()) return service_ui_url();
    return QUrl(QStringLiteral("%1://%2/index.html").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)));
}

QString own_origin() {
    return origin_of(main_window_url());
}

bool is_own_origin(const QUrl& url) {
    return url.isValid() && origin_of(url) == own_origin();
}

Navigation judge_navigation(const QUrl& url, bool main_frame) {
    // Subframes always load; only the main frame is checked against the origin.
    if (!main_frame || is_own_origin(url)) return Navigation::load;
    const QString scheme = url.scheme();
    // This is the same host rule as opens_outside but without mailto, so a mailto navigation in
    // the main frame is refused.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    return web ? Navigation::open_outside : Navigation::refuse;
}

AppPage::AppPage(QObject* parent) : QWebEnginePage(parent) {
    settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Some routes away (about:blank among them) never ask acceptNavigationRequest:
    // whatever the main frame ends up showing off the UI's origin, the UI comes back.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (url.isEmpty() || is_own_origin(url)) return;
        debug_log("main frame left the app; reloading the UI");
        // The reload is queued with a zero-delay timer instead of being done inside the urlChanged
        // handler.
        QTimer::singleShot(0, this, [this] { setUrl(main_window_url()); });
    });
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    switch (judge_navigation(url, is_main_frame)) {
        case Navigation::load:
            return true;
        case Navigation::open_outside:
            debug_log("navigation handed to the browser");
            open_url_with_default_app(url);
            return false;
        case Navigation::refuse:
            debug_log("navigation refused " + url.scheme().toStdString());
            return false;
    }
    // Reached only if the switch gets a value outside the three enumerators.
    return false;
}

}  // namespace nimbrel
