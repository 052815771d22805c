/*
 * Wraps the configuration script in a check of origin and top frame, then installs it on a page.
 * Each new document runs it when it is created, and the current document runs it at once. The
 * guarded text is built once and used for both.
 */
#include "lib/config_script.h"

#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

#include "lib/bridge.h"
#include "lib/navigation_policy.h"

namespace nimbrel {
namespace {

const QString kScriptName = QStringLiteral("nimbrel-config");

}  // namespace

QString guarded_config_script(const QString& script) {
    // The origin is a URL the program builds itself: no quote can appear in it.
    return QStringLiteral(
               "(function () {"
               " var l = window.location;"
               " if (window !== window.top || l.protocol + '//' + l.host !== '%1') return;"
               " %2"
               "})();")
        .arg(own_origin(), script);
}

void install_config_script(QWebEnginePage* page, const QString& script) {
    const QString guarded = guarded_config_script(script);
    QWebEngineScriptCollection& scripts = page->scripts();
    // Every earlier script under the same name is removed first, so a new port or token replaces
    // the old one instead of both running.
    for (const QWebEngineScript& old : scripts.find(kScriptName)) scripts.remove(old);
    scripts.insert(document_script(kScriptName, guarded, false));
    // The document shown now runs the same guarded text, so the origin check still applies to it.
    page->runJavaScript(guarded, QWebEngineScript::MainWorld);
}

}  // namespace nimbrel
