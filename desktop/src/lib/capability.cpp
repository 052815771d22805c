/*
 * Builds the grant of host commands from JSON capability and permission documents, and checks each
 * call against it. parse_capability maps each permission identifier to its allow list, then merges
 * the lists the capability names into one command set; app_capability parses the compiled-in files
 * once and ends the program through qFatal if they fail. access_allowed needs the command, the
 * window label and the page all to be covered. A page is covered when it has the app's own origin
 * and the grant is local, or when it matches a remote pattern by exact scheme and host and by
 * globbed port and path.
 */
#include "lib/capability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "lib/resource.h"

namespace nimbrel {
namespace {

// A value that is not an array gives an empty list; items that are not strings become empty
// strings.
QStringList strings(const QJsonValue& value) {
    QStringList out;
    for (const auto& item : value.toArray()) out << item.toString();
    return out;
}

// Glob with "*" as the only wildcard; everything else literal.
bool glob_match(const QString& glob, const QString& text) {
    const QString regex = QRegularExpression::escape(glob).replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(regex)).match(text).hasMatch();
}

}  // namespace

bool parse_capability(const QByteArray& capability, const QList<QByteArray>& permissions, Capability* out,
                      QString* error) {
    QJsonParseError parse_error;
    const auto doc = QJsonDocument::fromJson(capability, &parse_error);
    if (!doc.isObject()) {
        *error = QStringLiteral("capability: ") + parse_error.errorString();
        return false;
    }
    QHash<QString, QStringList> known;
    for (const auto& bytes : permissions) {
        // A later permission with the same identifier replaces the earlier one in the map.
        const auto permission = QJsonDocument::fromJson(bytes).object();
        const auto commands = permission.value(QStringLiteral("commands")).toObject();
        if (!strings(commands.value(QStringLiteral("deny"))).isEmpty()) {
            *error = QStringLiteral("permission %1: deny lists are not supported")
                         .arg(permission.value(QStringLiteral("identifier")).toString());
            return false;
        }
        known.insert(permission.value(QStringLiteral("identifier")).toString(),
                     strings(commands.value(QStringLiteral("allow"))));
    }
    const auto root = doc.object();
    Capability grant;
    grant.windows = strings(root.value(QStringLiteral("windows")));
    grant.local = root.value(QStringLiteral("local")).toBool();
    grant.remote_urls = strings(root.value(QStringLiteral("remote")).toObject().value(QStringLiteral("urls")));
    // Duplicate commands across permissions collapse in the set; out is written only when every
    // named permission is known.
    for (const auto& name : strings(root.value(QStringLiteral("permissions")))) {
        if (!known.contains(name)) {
            *error = QStringLiteral("capability: unknown permission ") + name;
            return false;
        }
        for (const auto& command : known.value(name)) grant.commands.insert(command);
    }
    *out = grant;
    return true;
}

const Capability& app_capability() {
    static const Capability grant = [] {
        Capability parsed;
        QString error;
        if (!parse_capability(read_resource(QStringLiteral(":/capabilities/main.json")),
                              {read_resource(QStringLiteral(":/capabilities/allow-nimbrel-desktop-commands.json"))},
                              &parsed, &error)) {
            // The files are compiled in; a test covers them, so this is a build fault.
            qFatal("%s", qPrintable(error));
        }
        return parsed;
    }();
    return grant;
}

bool is_app_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

bool url_matches_pattern(const QUrl& url, const QString& pattern) {
    // Splits a pattern into scheme, host, an optional port after a colon and an optional path.
    static const QRegularExpression shape(QStringLiteral("^([a-z][a-z0-9+.-]*)://([^/:]+)(?::([^/]*))?(/.*)?$"));
    const auto parts = shape.match(pattern);
    if (!parts.hasMatch() || !url.isValid()) return false;
    if (url.scheme() != parts.captured(1) || url.host() != parts.captured(2)) return false;
    const QString port = url.port() < 0 ? QString() : QString::number(url.port());
    if (!glob_match(parts.captured(3), port)) return false;
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QString path_glob = parts.captured(4).isEmpty() ? QStringLiteral("/") : parts.captured(4);
    return glob_match(path_glob, path);
}

bool is_granted_page(const Capability& grant, const QUrl& page_url) {
    if (grant.local && is_app_origin(page_url)) return true;
    for (const auto& pattern : grant.remote_urls) {
        if (url_matches_pattern(page_url, pattern)) return true;
    }
    return false;
}

Capability narrowed_to_origin(const Capability& grant, const QString& origin) {
    Capability narrowed = grant;
    narrowed.remote_urls.clear();
    const QUrl url(origin);
    if (!is_app_origin(url) && is_granted_page(grant, url)) {
        narrowed.remote_urls = {origin, origin + QStringLiteral("/*")};
    }
    return narrowed;
}

bool access_allowed(const Capability& grant, const QString& command, const QString& window_label,
                    const QUrl& page_url) {
    // All three conditions must hold; the command and window checks come before any URL matching.
    if (!grant.commands.contains(command)) return false;
    if (!grant.windows.contains(window_label)) return false;
    return is_granted_page(grant, page_url);
}

}  // namespace nimbrel
