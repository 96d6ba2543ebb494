#include "BriskletCapture/Editor/EditorClipboard.h"

#include <QImage>

#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {
QString annotationType() {
    return QString::fromUtf8(AnnotationClipboard::type.data(), qsizetype(AnnotationClipboard::type.size()));
}
}  // namespace

EditorClipboard::EditorClipboard(platform::Pasteboard* board) : board_(board) {}

platform::Pasteboard& EditorClipboard::board() const {
    return board_ ? *board_ : platform::SystemPasteboard::general();
}

std::optional<std::vector<uint8_t>> EditorClipboard::annotationData() {
    const QMimeData* content = board().content();
    if (!content || !content->hasFormat(annotationType())) return std::nullopt;
    const QByteArray data = content->data(annotationType());
    return std::vector<uint8_t>(data.begin(), data.end());
}

void EditorClipboard::setAnnotationData(const std::vector<uint8_t>& data) {
    auto content = std::make_unique<QMimeData>();
    content->setData(annotationType(), QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    board().setContent(std::move(content));
}

std::optional<EditorPasteboard::Picture> EditorClipboard::picture() {
    const QMimeData* content = board().content();
    if (!content || !content->hasImage()) return std::nullopt;
    const QImage image = qvariant_cast<QImage>(content->imageData());
    // Another application's picture may be any size; the editor keeps none beyond its limits.
    if (image.isNull() || !EditorFilters::bitmapAllowed(image.width(), image.height())) return std::nullopt;
    Image bitmap = platform::fromQImage(image);
    if (bitmap.isNull()) return std::nullopt;
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return Picture{std::move(bitmap), Size{image.width() / ratio, image.height() / ratio}};
}

}  // namespace capture::app
