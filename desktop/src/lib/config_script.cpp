#include "lib/config_script.h"

#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

#include "lib/bridge.h"
#include "lib/capability.h"

namespace nimbrel {
namespace {

const QString kScriptName = QStringLiteral("nimbrel-config");

}  // namespace

QString guarded_config_script(const QString& script) {
    return QStringLiteral(
               "(function () {"
               " var l = window.location;"
               " if (window !== window.top) return;"
               " if (!(l.protocol === '%1:' && l.hostname === '%2') &&"
               " !(l.protocol === 'http:' && (l.hostname === '127.0.0.1' || l.hostname === 'localhost'))) return;"
               " %3"
               "})();")
        .arg(QLatin1String(kAppScheme), QLatin1String(kAppHost), script);
}

void install_config_script(QWebEnginePage* page, const QString& script) {
    const QString guarded = guarded_config_script(script);
    QWebEngineScriptCollection& scripts = page->scripts();
    for (const QWebEngineScript& old : scripts.find(kScriptName)) scripts.remove(old);
    scripts.insert(document_script(kScriptName, guarded, false));
    page->runJavaScript(guarded, QWebEngineScript::MainWorld);
}

}  // namespace nimbrel
