/*
 * Connects one web page to the host commands. attach_bridge puts a web channel with a single
 * HostBridge on the page and injects the page-side script into the main frame at document
 * creation, while a second script removes the channel transport from every frame that is not the
 * top one. Each invoke first runs the access check against the compiled grant narrowed by
 * own_origin(), then passes the command to the handler with a reply callback. Every answer,
 * refused, failed or done, goes back through the replied signal as JSON text tagged with the
 * page's call number.
 */
#include "lib/bridge.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <exception>
#include <nlohmann/json.hpp>

#include "lib/capability.h"
#include "lib/navigation_policy.h"
#include "lib/resource.h"
#include "supervisor/json_text.h"

namespace nimbrel {
namespace {

// A success splices reply.json in as raw text, so it must already be valid JSON and its key order
// survives: json "[1]" gives {"ok":true,"value":[1]}. Errors go through nlohmann so that the
// message text is escaped.
QString reply_text(const CommandReply& reply) {
    if (reply.ok) return QString::fromStdString("{\"ok\":true,\"value\":" + reply.json + "}");
    const nlohmann::json error = {{"ok", false}, {"error", reply.error}};
    return QString::fromStdString(compact_json(error));
}

// The page side of the bridge with Qt's channel client inlined. The resources
// are compiled in, so every window shares the one text built at first use.
const QString& bridge_script() {
    // Built once on first use; the placeholder comment in bridge.js is replaced by the whole of
    // qwebchannel.js.
    static const QString script =
        QString::fromUtf8(read_resource(QStringLiteral(":/bridge/bridge.js")))
            .replace(QStringLiteral("/*QWEBCHANNEL_JS*/"),
                     QString::fromUtf8(read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"))));
    return script;
}

}  // namespace

QWebEngineScript document_script(const QString& name, const QString& source, bool sub_frames) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(sub_frames);
    return script;
}

std::string access_denied_error(const QString& command, const QString& window_label, const QUrl& page_url) {
    return ("command " + command + " not allowed on window \"" + window_label + "\" for " +
            page_url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment))
        .toStdString();
}

HostBridge::HostBridge(QString window_label, QWebEnginePage* page, Handler handler)
    : QObject(page), window_label_(std::move(window_label)), page_(page), handler_(std::move(handler)) {}

// When the page is already gone, the check runs against an empty URL.
void HostBridge::invoke(double call, const QString& command, const QString& args_json) {
    const QUrl page_url = page_ ? page_->url() : QUrl();
    if (!access_allowed(narrowed_to_origin(app_capability(), own_origin()), command, window_label_, page_url)) {
        emit replied(call, reply_text({false, {}, access_denied_error(command, window_label_, page_url)}));
        return;
    }
    // The handler may answer later, once the supervisor is free, and by then the page and this
    // bridge may be deleted; the guarded pointer makes such a late reply a no-op.
    const QPointer<HostBridge> self(this);
    const auto reply = [self, call](const CommandReply& outcome) {
        if (self) emit self->replied(call, reply_text(outcome));
    };
    // Any exception from the handler still becomes one error reply, so the page's call never waits
    // forever.
    try {
        handler_(command, args_json.toStdString(), reply);
    } catch (const std::exception& e) {
        // A command that failed abnormally has poisoned the lock it held; the
        // page still gets an answer.
        reply({false, {}, std::string("command ") + command.toStdString() + " failed: " + e.what()});
    } catch (...) {
        reply({false, {}, std::string("command ") + command.toStdString() + " failed"});
    }
}

void attach_bridge(QWebEnginePage* page, const QString& window_label, HostBridge::Handler handler) {
    // Both the channel and the bridge are parented to the page and are freed with it.
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("nimbrelHost"), new HostBridge(window_label, page, std::move(handler)));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    page->scripts().insert(document_script(QStringLiteral("nimbrel-bridge"), bridge_script(), false));
    // Frames other than the main frame get no transport to the host.
    page->scripts().insert(document_script(QStringLiteral("nimbrel-bridge-subframes"),
                                           QStringLiteral("if (window !== window.top) { delete window.qt; }"), true));
}

}  // namespace nimbrel
