#include "lib/app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "lib/app_state.h"
#include "lib/capability.h"
#include "lib/commands.h"
#include "lib/download_policy.h"
#include "lib/headless.h"
#include "lib/navigation_policy.h"
#include "lib/platform.h"
#include "lib/scheme_handler.h"
#include "lib/service_watcher.h"
#include "lib/single_instance.h"
#include "lib/tray.h"
#include "lib/window.h"
#include "paths/paths.h"
#include "supervisor/supervisor.h"

namespace nimbrel {

void report_failure(const QString& error) {
    std::fprintf(stderr, "failed to run Nimbrel: %s\n", error.toLocal8Bit().constData());
}

namespace {

// Qt takes the message handler as a plain function, so the one it replaced
// has to live in static storage.
QtMessageHandler& previous_message_handler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Qt ends the process with a fatal message when it cannot build or keep
// running the application (no display, no usable platform plugin, a lost
// display connection). That is a failure to run like any other: it is
// reported the same way and ends with a plain failure status, not an abort.
void handle_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        previous_message_handler()(type, context, message);
        return;
    }
    report_failure(message.trimmed());
    std::_Exit(1);
}

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // No local file access: the UI reads files only through the service.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool has_argument(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

struct Setup {
    QString error;             // start-up failed
    bool handed_over = false;  // another launch serves this HQ and shows itself
};

// Starts the service, then publishes the state, the tray and the window, in
// that order. An error text ends start-up before any window exists.
Setup setup(std::unique_ptr<AppState>& state, SingleInstance* instance, UiSource ui_source) {
    debug_log("setup start");
    Supervisor supervisor(&resources_dir);

    // Before any service command or notice: a second launch only wakes the first.
    switch (instance->claim(supervisor.hq(), [] { show_main_window(true); })) {
        case SingleInstance::Claim::first:
            break;
        case SingleInstance::Claim::handed_over:
            debug_log("setup handed over to the running instance");
            return {{}, true};
        case SingleInstance::Claim::unanswered:
            return {QStringLiteral("another Nimbrel serves the HQ %1 but did not answer")
                        .arg(QString::fromStdString(path_text(supervisor.hq())))};
    }

    const auto started = supervisor.start();
    if (!started) return {QString::fromStdString(started.error())};
    debug_log("setup started " + started->url);
    notify(QStringLiteral("Nimbrel Runtime is running"), QString::fromStdString(started->url));

    if (ui_source == UiSource::service) serve_ui_from_service(QUrl(QString::fromStdString(started->url)));

    const auto script = supervisor.frontend_config_script();
    if (!script) return {QString::fromStdString(script.error())};

    state = std::make_unique<AppState>(std::move(supervisor));
    AppState* shared = state.get();

    if (const QString error = install_tray(shared); !error.isEmpty()) return {error};

    WebWindow* window = create_main_window(
        QString::fromStdString(*script),
        [shared](const QString& command, const std::string& args_json, const HostBridge::Reply& reply) {
            shared->when_supervisor_free(
                [shared, command, args_json, reply] { dispatch_host_command(shared, command, args_json, reply); });
        });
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
    shared->watcher = new ServiceWatcher(shared, qApp);
    return {};
}

int run_headless_mode(int& argc, char** argv, bool stop) {
    QCoreApplication app(argc, argv);
    return run_headless(stop);
}

}  // namespace

int run(int& argc, char** argv, UiSource ui_source) {
    previous_message_handler() = qInstallMessageHandler(&handle_qt_message);
    // Refused before anything runs: a lossy reading would serve another folder.
    if (const auto checked = check_hq_args(process_args()); !checked) {
        report_failure(QString::fromStdString(checked.error()));
        return 1;
    }
    try {
        if (has_argument(argc, argv, "--headless") || has_argument(argc, argv, "--stop")) {
            return run_headless_mode(argc, argv, has_argument(argc, argv, "--stop"));
        }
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

        std::unique_ptr<AppState> state;
        auto* instance = new SingleInstance(&app);
        // However the app quits: no new launch is answered, the tray icon goes,
        // and a service command still running on the worker is abandoned, so
        // that the exit is not held up by a hung restart.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&state, instance] {
            instance->stop_listening();
            hide_tray();
            if (state) state->quitting->cancel();
        });
        QTimer::singleShot(0, &app, [&state, instance, ui_source] {
            Setup outcome;
            try {
                outcome = setup(state, instance, ui_source);
            } catch (const std::exception& e) {
                outcome.error = QString::fromUtf8(e.what());
            }
            if (outcome.handed_over) {
                QApplication::exit(0);
            } else if (!outcome.error.isEmpty()) {
                report_failure(outcome.error);
                QApplication::exit(1);
            }
        });
        const int code = QApplication::exec();
        // The web view goes before the engine's profile does; left behind it can crash the exit.
        delete main_window();
        // A restart still running in the background uses the state: the watcher waits for it.
        if (state) delete state->watcher;
        delete instance;
        return code;
    } catch (const std::exception& e) {
        report_failure(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

}  // namespace nimbrel
