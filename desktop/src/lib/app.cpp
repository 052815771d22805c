#include "lib/app.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "lib/app_state.h"
#include "lib/capability.h"
#include "lib/commands.h"
#include "lib/platform.h"
#include "lib/scheme_handler.h"
#include "lib/tray.h"
#include "lib/window.h"
#include "paths/paths.h"
#include "supervisor/supervisor.h"

namespace nimbrel {
namespace {

std::unique_ptr<AppState> the_state;
QtMessageHandler qt_default_messages = nullptr;

void report_failure(const QString& error) {
    std::fprintf(stderr, "failed to run Nimbrel: %s\n", error.toLocal8Bit().constData());
}

// Qt ends the process with a fatal message when it cannot build or keep
// running the application (no display, no usable platform plugin, a lost
// display connection). That is a failure to run like any other: it is
// reported the same way and ends with a plain failure status, not an abort.
void handle_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qt_default_messages(type, context, message);
        return;
    }
    report_failure(message.trimmed());
    std::_Exit(1);
}

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CommandReply handle_command(const QString& command, const std::string& args_json) {
    return run_host_command(the_state.get(), command, args_json);
}

// Starts the service, then publishes the state, the tray and the window, in
// that order. An error text ends start-up before any window exists.
QString setup() {
    debug_log("setup start");
    Supervisor supervisor(&resources_dir);

    const auto started = supervisor.start();
    if (!started) return QString::fromStdString(started.error());
    debug_log("setup started " + started->url);
    notify(QStringLiteral("Nimbrel Runtime is running"), QString::fromStdString(started->url));

    const auto script = supervisor.frontend_config_script();
    if (!script) return QString::fromStdString(script.error());

    the_state = std::make_unique<AppState>(std::move(supervisor));

    if (const QString error = install_tray(the_state.get()); !error.isEmpty()) return error;

    WebWindow* window = create_main_window(QString::fromStdString(*script), &handle_command);
    window->set_close_handler([](WebWindow* closing) {
        // Hidden, the window comes back through the tray icon. A desktop with
        // no tray would leave the app running out of reach, so there closing
        // quits instead; the service stays up either way.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            hide_main_window(closing);
        } else {
            QApplication::exit(0);
        }
    });
    return {};
}

}  // namespace

int run(int& argc, char** argv) {
    qt_default_messages = qInstallMessageHandler(&handle_qt_message);
    try {
        register_app_scheme();
        // The application name is also the tray item's id.
        QApplication::setApplicationName(QString::fromLatin1(kTrayId));
        QApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
        QApplication::setDesktopFileName(QString::fromLatin1(kAppIdentifier));
        QApplication app(argc, argv);
        QApplication::setApplicationDisplayName(QString::fromLatin1(kProductName));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icon.png")));
        QApplication::setQuitOnLastWindowClosed(false);
        install_app_scheme_handler(QWebEngineProfile::defaultProfile());
        accept_ui_downloads(QWebEngineProfile::defaultProfile());

        QTimer::singleShot(0, &app, [] {
            QString error;
            try {
                error = setup();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            if (!error.isEmpty()) {
                report_failure(error);
                QApplication::exit(1);
            }
        });
        const int code = QApplication::exec();
        // Every web view goes before the engine's profile does, windows a page
        // opened included; one left behind can crash the exit.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<WebWindow*>(widget) != nullptr) delete widget;
        }
        return code;
    } catch (const std::exception& e) {
        report_failure(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

}  // namespace nimbrel
