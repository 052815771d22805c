#include "lib/tray.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <functional>

#include "lib/app_state.h"
#include "lib/platform.h"
#include "lib/service_control.h"
#include "lib/window.h"
#include "paths/paths.h"

namespace nimbrel {
namespace {

struct MenuItem {
    const char* id;  // empty for a separator
    const char* label;
};

constexpr MenuItem kMenu[] = {
    {"show", "Show Nimbrel"},
    {"open-hq", "Open HQ Folder"},
    {"open-log", "Open Runtime Log"},
    {"", ""},
    {"restart", "Restart Local Service"},
    {"", ""},
    {"quit", "Quit Nimbrel"},
};

// Hands a path derived from the HQ to the system opener while holding the
// lock; the outcome is ignored.
template <class Target>
void open_from_hq(AppState* state, Target target) {
    if (state == nullptr) return;
    auto guard = state->supervisor.lock();
    if (!guard) return;
    open_with_default_app(target((*guard)->hq()));
}

// Restarts the service on the worker thread, then tells the user how it went
// and brings the window forward; a poisoned lock skips the restart.
void restart_and_notify(AppState* state) {
    if (state == nullptr) return;
    person_restart(*state, [](std::optional<Result<StackStatus>> outcome) {
        if (!outcome) return;
        if (*outcome) {
            notify(QStringLiteral("Nimbrel Runtime restarted"), QString::fromStdString((*outcome)->url));
        } else {
            notify(QStringLiteral("Nimbrel restart failed"), QString::fromStdString(outcome->error()));
        }
        show_main_window();
    });
}

// The item's work, once the supervisor is free (a restart in the
// background finishes first; the window keeps answering meanwhile).
void when_free(AppState* state, std::function<void()> work) {
    if (state == nullptr) {
        work();
        return;
    }
    state->when_supervisor_free(std::move(work));
}

}  // namespace

void notify(const QString& title, const QString& body) {
    show_notification(title, body);
}

void handle_tray_menu(AppState* state, const QString& id) {
    debug_log("tray menu " + id.toStdString());
    if (id == QLatin1String("show")) {
        show_main_window();
    } else if (id == QLatin1String("open-hq")) {
        when_free(state, [state] { open_from_hq(state, [](const std::filesystem::path& hq) { return hq; }); });
    } else if (id == QLatin1String("open-log")) {
        when_free(state,
                  [state] { open_from_hq(state, [](const std::filesystem::path& hq) { return hq_web_log(hq); }); });
    } else if (id == QLatin1String("restart")) {
        when_free(state, [state] { restart_and_notify(state); });
    } else if (id == QLatin1String("quit")) {
        QApplication::exit(0);
    }
}

void hide_tray() {
    if (auto* tray = qApp->findChild<QSystemTrayIcon*>(QStringLiteral("nimbrel"))) tray->hide();
}

QString install_tray(AppState* state) {
    const QImage logo(QStringLiteral(":/icons/icon.png"));
    if (logo.isNull()) return QStringLiteral("failed to decode the tray icon image");

    auto* menu = new QMenu();
    for (const auto& item : kMenu) {
        if (*item.id == '\0') {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.label));
        const QString id = QString::fromLatin1(item.id);
        action->setObjectName(id);
        QObject::connect(action, &QAction::triggered, menu, [state, id] { handle_tray_menu(state, id); });
    }

    auto* tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(logo)), qApp);
    tray->setObjectName(QStringLiteral("nimbrel"));
    tray->setToolTip(QStringLiteral("Nimbrel"));
    tray->setContextMenu(menu);
    // The primary button shows the window; the menu opens on the secondary click only.
    QObject::connect(tray, &QSystemTrayIcon::activated, tray, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) show_main_window();
    });
    tray->show();
    return {};
}

}  // namespace nimbrel
