#pragma once

// The one grant of host commands to pages, read from the capability files
// compiled into the program, and the access check every bridge call passes.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "supervisor/probe.h"

namespace nimbrel {

// The origin the embedded UI is served from: the one the service allows.
inline constexpr const auto& kAppScheme = kWebViewScheme;
inline constexpr const auto& kAppHost = kWebViewHost;

struct Capability {
    QStringList windows;      // window labels the grant applies to
    bool local = false;       // the app's own pages
    QStringList remote_urls;  // URL patterns of remote pages, "*" matching anything
    QSet<QString> commands;   // commands allowed
};

// Builds the grant from the capability document and the permission documents
// it names. Fails with a text when a named permission is unknown or a
// document is malformed.
bool parse_capability(const QByteArray& capability, const QList<QByteArray>& permissions, Capability* out,
                      QString* error);

// The grant compiled into this program.
const Capability& app_capability();

// True for a page of the app's own origin.
bool is_app_origin(const QUrl& url);

// True when the URL matches the pattern: scheme and host exactly, port and
// path as globs ("*" any run of characters); a pattern without a path
// matches only the root.
bool url_matches_pattern(const QUrl& url, const QString& pattern);

// True for a page the grant covers: the app's own, or one matching a remote pattern.
bool is_granted_page(const Capability& grant, const QUrl& page_url);

// The grant as it applies in a window showing the UI from this origin: its
// remote patterns give way to that one origin when they cover it, and to
// nothing otherwise (the embedded UI needs none).
Capability narrowed_to_origin(const Capability& grant, const QString& origin);

// The access check: the command must be granted, the caller must be a window
// the grant names, and the page must be the app's own or match a remote pattern.
bool access_allowed(const Capability& grant, const QString& command, const QString& window_label, const QUrl& page_url);

}  // namespace nimbrel
