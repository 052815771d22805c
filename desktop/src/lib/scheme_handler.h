#pragma once

// Serves the embedded UI at the app's own origin.

#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace nimbrel {

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

   public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Installs the handler for the app's scheme on the profile.
void install_app_scheme_handler(QWebEngineProfile* profile);

}  // namespace nimbrel
