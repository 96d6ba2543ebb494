#include "BriskletCapture/Library/MediaClipboard.h"

#include "CaptureCore/Capture/CaptureFiles.h"
#include "Platform/QtImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app::MediaClipboard {

namespace {


bool isReadableRegularFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), R_OK) == 0;
}

std::string localHostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

// A local file URL as its absolute path; nothing for other schemes and other hosts.
std::optional<std::string> localPath(QByteArrayView line) {
    QUrl url(QString::fromUtf8(line.data(), line.size()).trimmed());
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0) return std::nullopt;
    QString host = url.host();
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0 &&
        host.compare(QString::fromStdString(localHostName()), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    std::string path = url.path(QUrl::FullyDecoded).toStdString();
    if (path.empty() || path[0] != '/') return std::nullopt;
    return path;
}

std::vector<QByteArrayView> lines(const QByteArray& data) {
    std::vector<QByteArrayView> out;
    QByteArrayView rest(data);
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r')) line.chop(1);
        out.push_back(line);
    }
    return out;
}

// Symbolic links resolved; for a path that does not exist (yet), those of its deepest existing
// folder, the rest kept lexically.
std::string resolvedPath(const std::string& path) {
    std::string p = standardizedPath(path);
    std::string rest;
    for (;;) {
        char buf[PATH_MAX];
        if (::realpath(p.c_str(), buf))
            return rest.empty() ? std::string(buf) : appendingPathComponent(buf, rest);
        if (p == "/" || p.empty()) return standardizedPath(path);
        std::string last = lastPathComponent(p);
        rest = rest.empty() ? last : last + "/" + rest;
        p = parentPath(p);
    }
}

}  // namespace

std::optional<QImage> readImage(const std::string& path) {
    // The core's reader knows every capture format and refuses oversized images from the header.
    try {
        Image image = CaptureFiles::readImage(Url::fileURL(path));
        if (image.isNull()) return std::nullopt;
        return platform::toQImage(image);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool copy(const MediaItem& item, bool includeFile, platform::Pasteboard& pasteboard) {
    if (!item.url.isFileURL()) return false;
    std::string path = item.url.path();
    if (path.empty() || !isReadableRegularFile(path)) return false;

    bool isImage = item.kind == MediaItem::Kind::image;
    bool withFile = !isImage || includeFile;
    std::optional<QImage> image = isImage ? readImage(path) : std::nullopt;
    if (!withFile && !image) return false;

    auto content = std::make_unique<QMimeData>();
    if (withFile) {
        QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
        content->setData(kUriListType, url + "\r\n");
        content->setData(kCopiedFilesType, "copy\n" + url);
    }
    if (image) {
        content->setImageData(*image);
        if (QString::fromStdString(item.url.pathExtension()).toLower() == "png") {
            if (auto bytes = readFileBytes(path))
                content->setData(kPngType, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                      qsizetype(bytes->size())));
        }
    }
    pasteboard.setContent(std::move(content));
    return true;
}

size_t copyFiles(const std::vector<MediaItem>& items, platform::Pasteboard& pasteboard) {
    QByteArray uris, copied = "copy";
    size_t count = 0;
    for (const MediaItem& item : items) {
        if (!item.url.isFileURL()) continue;
        const std::string path = item.url.path();
        if (path.empty() || !isReadableRegularFile(path)) continue;
        const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
        uris += url + "\r\n";
        copied += "\n" + url;
        ++count;
    }
    if (count == 0) return 0;
    auto content = std::make_unique<QMimeData>();
    content->setData(kUriListType, uris);
    content->setData(kCopiedFilesType, copied);
    pasteboard.setContent(std::move(content));
    return count;
}

std::vector<Url> referencedFiles(const QMimeData* content) {
    std::vector<Url> out;
    if (!content) return out;
    auto add = [&out](QByteArrayView line) {
        if (auto path = localPath(line)) {
            Url url = Url::fileURL(*path);
            if (std::find(out.begin(), out.end(), url) == out.end()) out.push_back(url);
        }
    };
    if (content->hasFormat(kUriListType)) {
        for (QByteArrayView line : lines(content->data(kUriListType)))
            if (!line.isEmpty() && !line.startsWith('#')) add(line);
    }
    if (content->hasFormat(kCopiedFilesType)) {
        auto copied = lines(content->data(kCopiedFilesType));
        // The first line says what the paste does ("copy" or "cut"); the files follow.
        for (size_t i = 1; i < copied.size(); ++i)
            if (!copied[i].isEmpty()) add(copied[i]);
    }
    return out;
}

std::vector<Url> referencedFiles(const platform::Pasteboard& pasteboard) {
    return referencedFiles(pasteboard.content());
}

bool references(const Url& url, const platform::Pasteboard& pasteboard) {
    if (!url.isFileURL() || url.path().empty()) return false;
    std::string wanted = resolvedPath(url.path());
    for (const Url& held : referencedFiles(pasteboard))
        if (resolvedPath(held.path()) == wanted) return true;
    return false;
}

}  // namespace capture::app::MediaClipboard
