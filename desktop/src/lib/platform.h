#pragma once

// Each facility the desktop shell needs from the operating system, behind one
// small function, so another platform replaces only this file's .cpp.

#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace nimbrel {

// Shows a desktop notification with a title and a body. Fire and forget: a
// notification that cannot be shown is dropped.
void show_notification(const QString& title, const QString& body);

// Opens the path with its default application and waits until the opener has
// finished. An empty text is success; otherwise the opener's failure.
QString open_with_default_app(const std::filesystem::path& path);

// The directory beside the installed program that holds desktop/sidecar/generated;
// nothing for a program run from its build tree.
std::optional<std::filesystem::path> resources_dir();

// Whether the application shows in the dock / application switcher at all
// (regular) or only as its tray icon (accessory).
void set_regular_presence(bool regular);

// Whether the window is listed in the task bar and task switcher.
void set_skip_taskbar(QWidget* window, bool skip);

// Leaves the window's title as the window system shows it empty. Qt never
// shows an empty title itself: it falls back to the application's name.
// Creates the native window if it does not exist yet.
void show_empty_title(QWidget* window);

// Raises the window above the others and gives it the keyboard focus.
void bring_to_front(QWidget* window);

}  // namespace nimbrel
