#include "BriskletCapture/Library/MediaThumbnail.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include "BriskletCapture/Library/History/HistoryThumbnailer.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

MediaThumbnail::MediaThumbnail(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    if (!services_.memory) services_.memory = &ThumbnailMemory::shared();
    if (!services_.background) services_.background = std::make_shared<TaskPoolExecutor>();
}

MediaThumbnail::~MediaThumbnail() { *alive_ = false; }

std::string MediaThumbnail::placeholderSymbol() const {
    return item_.kind == MediaItem::Kind::video ? "video" : "photo";
}

void MediaThumbnail::setItem(const MediaItem& item) {
    const bool sameIdentity = hasItem_ && item.id == item_.id && item.url.path() == item_.url.path();
    item_ = item;
    hasItem_ = true;
    if (sameIdentity) return;
    cancel();
    if (isVisible()) load();
}

void MediaThumbnail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void MediaThumbnail::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancel();
}

void MediaThumbnail::cancel() { ++generation_; }

void MediaThumbnail::load() {
    if (!hasItem_) return;
    const uint64_t generation = ++generation_;
    const std::string path = item_.url.path();
    if (std::optional<Image> hit = services_.memory->image(ThumbnailMemory::key(item_.id, path))) {
        thumbnail_ = std::move(hit);
        update();
        return;
    }
    thumbnail_.reset();
    update();
    QPointer<MediaThumbnail> self(this);
    std::weak_ptr<bool> alive = alive_;
    services_.background->post([self, alive, generation, item = item_, folder = services_.thumbnails,
                                movies = services_.movies, memory = services_.memory] {
        std::optional<Image> picture;
        if (std::optional<Url> file = HistoryThumbnailer::existing(item.id, folder))
            if (auto decoded = ImageDecoder::decodeFile(file->path()); decoded && !decoded->image.isNull())
                picture = decoded->image;
        if (!picture && movies)
            picture = HistoryThumbnailer::image(item.url, item.kind, HistoryThumbnailer::maxPixel, *movies);
        MainActor::post([self, alive, generation, item, memory, picture = std::move(picture)] {
            // A view that went away or moved on to another identity drops the result.
            if (alive.expired() || !self || self->generation_ != generation || !picture) return;
            memory->store(*picture, item.id, item.url.path());
            self->thumbnail_ = picture;
            self->update();
        });
    });
}

void MediaThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor secondary = palette().color(QPalette::PlaceholderText);
    QColor background = secondary;
    background.setAlphaF(0.12f);
    painter.fillRect(rect(), background);
    if (thumbnail_) {
        const qreal ratio = devicePixelRatioF();
        const bool same = scaled_ && scaled_->size == size() && scaled_->ratio == ratio &&
                          scaled_->source.width() == thumbnail_->width() &&
                          scaled_->source.height() == thumbnail_->height() &&
                          scaled_->source.row(0) == thumbnail_->row(0);
        if (!same) {
            const QImage image = platform::toQImage(*thumbnail_);
            const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
            // Drawn into a picture of the device's pixels exactly as the widget would draw it.
            const QPointF deviceOrigin = origin * ratio;
            const QRect covered = QRectF(deviceOrigin, fitted * ratio).toAlignedRect();
            QImage picture(covered.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                QPainter p(&picture);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(deviceOrigin - QPointF(covered.topLeft()), fitted * ratio), image);
            }
            QPixmap pixmap = QPixmap::fromImage(std::move(picture));
            pixmap.setDevicePixelRatio(ratio);
            scaled_ = Scaled{*thumbnail_, size(), ratio, QPointF(covered.topLeft()) / ratio, std::move(pixmap)};
        }
        painter.drawPixmap(scaled_->origin, scaled_->picture);
        return;
    }
    scaled_.reset();
    const int side = std::max(12, std::min(22, std::min(width(), height()) / 2));
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                       SymbolIcons::pixmap(placeholderSymbol(), side, secondary, devicePixelRatioF()));
}

}  // namespace capture::app
