// Linux (X11 / freedesktop) implementations of the platform facilities.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QVariantMap>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>

#include "lib/platform.h"

namespace nimbrel {

void show_notification(const QString& title, const QString& body) {
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The installed icon and desktop entry share the application identifier.
    const QString identifier = QGuiApplication::desktopFileName();
    message << QGuiApplication::applicationDisplayName() << 0u << identifier << title << body << QStringList()
            << QVariantMap{{QStringLiteral("desktop-entry"), identifier}} << -1;
    // No reply is awaited; without a notification server the call simply fails.
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
}

namespace {

QString run_opener(const QString& target) {
    auto* opener = new QProcess();
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({target});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->start();
    if (!opener->waitForStarted()) {
        const QString text = QStringLiteral("failed to start xdg-open: ") + opener->errorString();
        delete opener;
        return text;
    }
    if (!opener->waitForFinished(kOpenerWaitMs)) {
        // Left to run as long as the application it opened; nothing waits for it.
        QObject::connect(opener, &QProcess::readyReadStandardError, opener,
                         [opener] { opener->readAllStandardError(); });
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return {};
    }
    const std::unique_ptr<QProcess> finished(opener);
    if (finished->exitStatus() != QProcess::NormalExit) {
        return QStringLiteral("xdg-open did not finish successfully: it was killed by a signal");
    }
    if (finished->exitCode() != 0) {
        const QString err = QString::fromUtf8(finished->readAllStandardError()).trimmed();
        QString text = QStringLiteral("xdg-open did not finish successfully: exit status %1").arg(finished->exitCode());
        if (!err.isEmpty()) text += QStringLiteral(": ") + err;
        return text;
    }
    return {};
}

}  // namespace

QString open_with_default_app(const std::filesystem::path& path) {
    return run_opener(QString::fromStdString(path.string()));
}

QString open_url_with_default_app(const QUrl& url) {
    return run_opener(url.toString(QUrl::FullyEncoded));
}

std::optional<std::filesystem::path> resources_dir() {
    // Installed as PREFIX/bin/nimbrel-desktop with its resources in
    // PREFIX/lib/nimbrel-desktop (see the install rules).
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/nimbrel-desktop"));
    if (!dir.exists()) return std::nullopt;
    return std::filesystem::path(dir.absolutePath().toStdString());
}

void set_regular_presence(bool) {
    // Linux has no dock icon or accessory mode: a hidden window leaves only the tray icon.
}

void set_skip_taskbar(QWidget*, bool) {
    // A hidden X11 window has no task bar entry, and a shown one must have one.
}

bool process_running(std::uint32_t pid) {
    // /proc/PID/stat: "pid (name) state ...", the name may itself hold parentheses.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    return state != 'Z' && state != 'X';
}

void bring_to_front(QWidget* window) {
    window->raise();
    window->activateWindow();
}

}  // namespace nimbrel
