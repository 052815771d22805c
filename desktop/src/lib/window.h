#pragma once

// The app's web windows. "main" hosts the workspace UI; closing it only hides
// it. Pages that open windows of their own get further windows under other
// labels, which the command grant does not cover.

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QWebEngineProfile;

#include "lib/bridge.h"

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
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

   private:
    QString label_;
    HostBridge::Handler handler_;
    std::function<void(WebWindow*)> close_handler_;
};

// The URL the main window loads: the embedded page, or the development server
// in a development build.
QUrl main_window_url();

// Creates the main window ("main", 1280 x 860, at least 960 x 640, empty
// title) with the configuration script run before the page's own scripts,
// loads the UI and shows it.
WebWindow* create_main_window(const QString& init_script, HostBridge::Handler handler);

// Saves what the UI hands to the browser as a download (a document's Download
// button) into the user's download directory under the suggested name, made
// unique so that nothing there is overwritten. Downloads started by pages
// other than the UI's are refused.
void accept_ui_downloads(QWebEngineProfile* profile);

// The main window, if it has been created.
WebWindow* main_window();

// Hides the window and every trace of the app but its tray icon.
void hide_main_window(WebWindow* window);

// Brings the main window back to the front with the keyboard focus.
void show_main_window();

}  // namespace nimbrel
