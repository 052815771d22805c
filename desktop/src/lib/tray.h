#pragma once

// The tray icon and its menu: the app's presence while the window is hidden.

#include <QString>

namespace nimbrel {

struct AppState;

// Shows a notification with a title and a body; failures are ignored.
void notify(const QString& title, const QString& body);

// Builds the menu, decodes the logo and shows the tray icon with its two
// handlers. Fails with a text when the menu or the icon cannot be made.
QString install_tray(AppState* state);

// Takes the tray icon off the panel (the app is quitting).
void hide_tray();

// What choosing a menu item does, by its id ("show", "open-hq", "open-log",
// "restart", "quit"); any other id does nothing.
void handle_tray_menu(AppState* state, const QString& id);

}  // namespace nimbrel
