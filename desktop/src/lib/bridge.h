#pragma once

// The host bridge: one object on a web channel per page, through which the
// page's `__NIMBREL_HOST__.core.invoke(command, args)` reaches the command
// table. Every call passes the access check first.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineScript>
#include <functional>
#include <string>

#include "lib/commands.h"

class QWebEnginePage;

namespace nimbrel {

class HostBridge : public QObject {
    Q_OBJECT

   public:
    using Reply = std::function<void(const CommandReply&)>;
    // Runs a command and calls the reply once, now or later (when the
    // supervisor is busy with a restart on another thread).
    using Handler = std::function<void(const QString& command, const std::string& args_json, Reply reply)>;

    HostBridge(QString window_label, QWebEnginePage* page, Handler handler);

    // Called by the page with its call's number, a command name and the
    // argument object as JSON text. The answer comes as `replied` with that
    // number and {"ok":true,"value":...} or {"ok":false,"error":"..."} as JSON
    // text, so the result keeps its key order on the way to the page.
    Q_INVOKABLE void invoke(double call, const QString& command, const QString& args_json);

   signals:
    void replied(double call, const QString& reply);

   private:
    QString window_label_;
    QPointer<QWebEnginePage> page_;
    Handler handler_;
};

// Gives the page the bridge: the channel with one bridge object, and the
// script that defines the page's globals at document creation in the main frame.
void attach_bridge(QWebEnginePage* page, const QString& window_label, HostBridge::Handler handler);

// A script the page runs at document creation in its main world, before the
// page's own scripts; in the main frame only unless sub_frames.
QWebEngineScript document_script(const QString& name, const QString& source, bool sub_frames);

// The access-denied error text for a refused call.
std::string access_denied_error(const QString& command, const QString& window_label, const QUrl& page_url);

}  // namespace nimbrel
