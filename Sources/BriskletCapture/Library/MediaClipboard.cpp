#include "BriskletCapture/Library/MediaClipboard.h"

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "Platform/Qt/QtImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_set>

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

constexpr const char* kQtImageType = "application/x-qt-image";

// The picture of image bytes within the decoders' limits; a null image when they do not decode.
QImage decodedPicture(const std::vector<uint8_t>& bytes) {
    try {
        if (auto image = ImageDecoder::decode(bytes.data(), bytes.size())) return platform::toQImage(image->image);
    } catch (const std::exception&) {
    }
    return QImage();
}

// The picture of a file the clipboard offers: decoded at copy time, or, for a file this process
// has just encoded, from the bytes read at copy time the first time someone asks for it: decoding
// a 4K capture costs more than the rest of the capture's routing, and most pastes take the PNG
// bytes or the file and never need it.
class FilePictureContent : public QMimeData {
public:
    explicit FilePictureContent(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
    // A picture decoded already: offered as it is.
    explicit FilePictureContent(QImage picture) : decoded_(true), picture_(std::move(picture)) {}

    // A placeholder under the picture's own type, in its place among the formats, so that every
    // reader (QMimeData::hasImage, the X11 selection owner) sees the picture offered.
    void offerPicture() { setData(kQtImageType, QByteArray()); }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        if (type != QLatin1String(kQtImageType)) return QMimeData::retrieveData(type, wanted);
        if (!decoded_) {
            decoded_ = true;
            picture_ = decodedPicture(*bytes_);
            bytes_.reset();
        }
        return picture_.isNull() ? QVariant() : QVariant(picture_);
    }

private:
    mutable std::shared_ptr<const std::vector<uint8_t>> bytes_;
    mutable bool decoded_ = false;
    mutable QImage picture_;
};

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

bool copy(const MediaItem& item, bool includeFile, platform::Pasteboard& pasteboard, Source source) {
    if (!item.url.isFileURL()) return false;
    std::string path = item.url.path();
    if (path.empty() || !isReadableRegularFile(path)) return false;

    bool isImage = item.kind == MediaItem::Kind::image;
    bool withFile = !isImage || includeFile;
    // The picture is read into memory now, so a later change of the file cannot change what was
    // copied. A file from anywhere is decoded now: a good header over a broken body would
    // otherwise be claimed as copied and paste as nothing. Our own fresh encoding is checked
    // from its header (its size within the readers' limits) and decoded only when asked for.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    QImage decoded;
    if (isImage) {
        if (auto read = readFileBytes(path, ImageDecoder::kMaxFileBytes);
            read && ImageFacts::pixelSize(read->data(), read->size())) {
            if (source == Source::file) decoded = decodedPicture(*read);
            if (source == Source::ownEncoding || !decoded.isNull())
                bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
        }
    }
    if (!withFile && !bytes) return false;

    std::unique_ptr<FilePictureContent> picture;
    if (bytes)
        picture = decoded.isNull() ? std::make_unique<FilePictureContent>(bytes)
                                   : std::make_unique<FilePictureContent>(std::move(decoded));
    std::unique_ptr<QMimeData> content = picture ? std::move(picture) : std::make_unique<QMimeData>();
    if (withFile) {
        QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
        content->setData(kUriListType, url + "\r\n");
        content->setData(kCopiedFilesType, "copy\n" + url);
    }
    if (bytes) static_cast<FilePictureContent*>(content.get())->offerPicture();
    if (bytes && QString::fromStdString(item.url.pathExtension()).toLower() == "png")
        content->setData(kPngType, QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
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
    // Another program may put tens of thousands of files here, and this runs on the main thread:
    // each file is looked up in a set, not in the list made so far.
    std::unordered_set<std::string> seen;
    auto add = [&out, &seen](QByteArrayView line) {
        if (auto path = localPath(line)) {
            Url url = Url::fileURL(*path);
            if (seen.insert(url.path()).second) out.push_back(std::move(url));
        }
    };
    // The lines are views: the bytes they look into are held for as long as they are read.
    if (content->hasFormat(kUriListType)) {
        const QByteArray list = content->data(kUriListType);
        for (QByteArrayView line : lines(list))
            if (!line.isEmpty() && !line.startsWith('#')) add(line);
    }
    if (content->hasFormat(kCopiedFilesType)) {
        const QByteArray copiedBytes = content->data(kCopiedFilesType);
        auto copied = lines(copiedBytes);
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
    return references(url, referencedFiles(pasteboard));
}

bool references(const Url& url, const std::vector<Url>& held) {
    if (!url.isFileURL() || url.path().empty()) return false;
    const std::string wanted = resolvedPath(url.path());
    for (const Url& file : held)
        if (resolvedPath(file.path()) == wanted) return true;
    return false;
}

}  // namespace capture::app::MediaClipboard
