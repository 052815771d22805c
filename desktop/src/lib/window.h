#pragma once

// The app's one web window, "main", which hosts the workspace UI; closing it
// only hides it. It never opens another (see link_policy.h).

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

#include "lib/bridge.h"
#include "supervisor/supervisor.h"

namespace nimbrel {

inline constexpr char kMainWindowLabel[] = "main";

class WebWindow : public QWebEngineView {
    Q_OBJECT

   public:
    WebWindow(QString label, HostBridge::Handler handler);

    const QString& label() const { return label_; }

    // Called instead of closing when the user asks to close the window; the
    // close is cancelled. Without a handler the window closes normally.
    void set_close_handler(std::function<void(WebWindow*)> handler) { close_handler_ = std::move(handler); }

   protected:
    void closeEvent(QCloseEvent* event) override;
    // Never a second window: new-window requests go to the link policy.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

   private:
    QString label_;
    std::function<void(WebWindow*)> close_handler_;
};

// Creates the main window ("main", titled "Nimbrel", 1280 x 860, at least 960 x 640) with the configuration script run
// before the page's own scripts, loads the UI and shows it.
WebWindow* create_main_window(const QString& config_script, HostBridge::Handler handler);

// The main window, if it has been created.
WebWindow* main_window();

// Hands the main window's page the service's current configuration (base
// URL and token) after a restart, so its requests reach the new service
// without a reload. Nothing when there is no window or no token.
void hand_page_new_config(const Supervisor& supervisor);

// Hides the window and every trace of the app but its tray icon.
void hide_main_window(WebWindow* window);

// Brings the main window back to the front with the keyboard focus; when
// unminimise, a minimised window is restored first.
void show_main_window(bool unminimise = false);

}  // namespace nimbrel
