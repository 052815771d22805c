#pragma once

// The configuration script (the UI's base URL and token as window globals)
// as the main window's page runs it: only in the UI itself, never in a page
// elsewhere, which must not receive the service token.

#include <QString>

class QWebEnginePage;

namespace nimbrel {

// The script wrapped in a check that the page is the UI's own origin
// (own_origin()), in the top frame.
QString guarded_config_script(const QString& script);

// Gives the page the configuration before each of its documents' own scripts,
// replacing any earlier one, and hands it to the document shown now as well:
// after a restart with a new port or token the page goes on without a reload.
void install_config_script(QWebEnginePage* page, const QString& script);

}  // namespace nimbrel
