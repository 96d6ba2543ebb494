#include "Platform/Desktop/ContentType.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace capture::platform {

namespace {

bool conformsTo(const QMimeType& type, const QString& name) {
    return type.name() == name || type.inherits(name);
}

bool hasTopLevel(const QMimeType& type, const QString& prefix) {
    if (type.name().startsWith(prefix)) return true;
    for (const QString& ancestor : type.allAncestors())
        if (ancestor.startsWith(prefix)) return true;
    return false;
}

}  // namespace

ContentKind contentKind(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isReadable()) return ContentKind::unknown;
    static const QMimeDatabase database;
    QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    if (!type.isValid() || type.isDefault()) return ContentKind::unknown;
    if (conformsTo(type, QStringLiteral("image/gif"))) return ContentKind::gif;
    if (hasTopLevel(type, QStringLiteral("video/"))) return ContentKind::movie;
    if (hasTopLevel(type, QStringLiteral("image/"))) return ContentKind::image;
    return ContentKind::other;
}

}  // namespace capture::platform
