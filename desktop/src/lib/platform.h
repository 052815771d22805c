#pragma once

// Each facility the desktop shell needs from the operating system, behind one
// small function, so another platform replaces only this file's .cpp.

#include <QString>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <optional>

class QWidget;

namespace nimbrel {

// Shows a desktop notification with a title and a body. Fire and forget: a
// notification that cannot be shown is dropped.
void show_notification(const QString& title, const QString& body);

// Opens the path with its default application. Waits for the opener up to
// kOpenerWaitMs for an early failure: an opener still running by then is
// running the application itself in the foreground (xdg-open does so on
// desktops it does not know), which counts as opened. An empty text is
// success; otherwise the opener's failure.
QString open_with_default_app(const std::filesystem::path& path);

// The same for a web or mail address, in the person's browser or mail program.
QString open_url_with_default_app(const QUrl& url);

inline constexpr int kOpenerWaitMs = 2000;

// The directory beside the installed program that holds desktop/sidecar/generated;
// nothing for a program run from its build tree.
std::optional<std::filesystem::path> resources_dir();

// Whether the application shows in the dock / application switcher at all
// (regular) or only as its tray icon (accessory).
void set_regular_presence(bool regular);

// Whether the window is listed in the task bar and task switcher.
void set_skip_taskbar(QWidget* window, bool skip);

// True while the process exists and is not a zombie (a killed process may
// linger as one nobody reaps).
bool process_running(std::uint32_t pid);

// Raises the window above the others and gives it the keyboard focus.
void bring_to_front(QWidget* window);

}  // namespace nimbrel
