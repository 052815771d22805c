#pragma once

// Files compiled into the program as Qt resources (":/...").

#include <QByteArray>
#include <QFile>
#include <QString>

namespace nimbrel {

// The resource's bytes; empty when there is no such resource.
inline QByteArray read_resource(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace nimbrel
