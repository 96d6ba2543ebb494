#include "BriskletCapture/Editor/Rendering/AnnotationPictures.h"

#include <QImage>
#include <climits>
#include <tuple>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BriskletCapture/Editor/Rendering/EditorLayers.h"
#include "CaptureCore/Shared/HelperThreads.h"

namespace capture::AnnotationPictures {

namespace {

struct Picture {
    QImage image;
    QPoint at;  // the picture's top-left device pixel in this drawing
    // Per row, the first and one past the last column with paint: an arrow's picture is mostly
    // clear, and the copy skips what is.
    std::shared_ptr<const std::vector<std::pair<int, int>>> spans;
};

class Store {
public:
    std::optional<Picture> get(uint64_t key) {
        std::lock_guard guard(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    void put(uint64_t key, Picture picture) {
        std::lock_guard guard(mutex_);
        if (index_.count(key)) return;
        pixels_ += int64_t(picture.image.width()) * picture.image.height();
        order_.emplace_front(key, std::move(picture));
        index_[key] = order_.begin();
        while (pixels_ > kPixelBudget && order_.size() > 1) {
            const auto& last = order_.back();
            pixels_ -= int64_t(last.second.image.width()) * last.second.image.height();
            index_.erase(last.first);
            order_.pop_back();
        }
    }
    void clear() {
        std::lock_guard guard(mutex_);
        order_.clear();
        index_.clear();
        seen_.clear();
        pixels_ = 0;
    }
    // Whether the key was asked for before; remembers it. A picture is made only for an item seen
    // twice alike, so the first frame after an edit or a zoom costs no more than drawing.
    bool seenBefore(uint64_t key) {
        std::lock_guard guard(mutex_);
        if (seen_.count(key)) return true;
        if (seen_.size() >= kSeen) seen_.clear();
        seen_.insert(key);
        return false;
    }

private:
    std::mutex mutex_;
    std::list<std::pair<uint64_t, Picture>> order_;
    std::unordered_map<uint64_t, std::list<std::pair<uint64_t, Picture>>::iterator> index_;
    int64_t pixels_ = 0;
    static constexpr size_t kSeen = 8192;
    std::unordered_set<uint64_t> seen_;
};

Store& store() {
    static auto* s = new Store();
    return *s;
}

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void number(double v) { bytes(&v, sizeof v); }
    void integer(int64_t v) { bytes(&v, sizeof v); }
    void text(const std::string& s) {
        integer(int64_t(s.size()));
        bytes(s.data(), s.size());
    }
    void color(const RGBA& c) {
        number(c.r);
        number(c.g);
        number(c.b);
        number(c.a);
    }
};

// Everything of an item that decides its pixels; the id does not.
void content(Hash& h, const Annotation& a) {
    const AnnotationStyle& s = a.style;
    h.integer(int64_t(a.kind));
    h.number(a.rect.origin.x);
    h.number(a.rect.origin.y);
    h.number(a.rect.size.width);
    h.number(a.rect.size.height);
    h.integer(int64_t(a.points.size()));
    for (const Point& p : a.points) {
        h.number(p.x);
        h.number(p.y);
    }
    h.integer(a.control.has_value());
    if (a.control) {
        h.number(a.control->x);
        h.number(a.control->y);
    }
    h.number(a.rotation);
    h.text(a.text);
    h.integer(a.number);
    h.integer(a.stampKind ? int64_t(*a.stampKind) : -1);
    h.color(s.color);
    h.integer(s.fill.has_value());
    if (s.fill) h.color(*s.fill);
    h.number(s.width);
    h.integer(s.dashed);
    h.number(s.cornerRadius);
    h.number(s.opacity);
    h.integer(int64_t(s.arrowStyle));
    h.integer(s.doubleHead);
    h.integer(int64_t(s.textStyle));
    h.number(s.fontSize);
    h.integer(s.bold);
    h.integer(int64_t(s.fontDesign));
    h.integer(int64_t(s.align));
    h.integer(s.sticker);
}

bool cacheable(const Annotation& a) {
    switch (a.kind) {
        case AnnotationKind::highlighter:
        case AnnotationKind::image:
        case AnnotationKind::blur:
        case AnnotationKind::spotlight:
            return false;
        case AnnotationKind::stamp:
            return a.stampKind != StampKind::image;
        default:
            return true;
    }
}

// How far beyond its bounds an item may paint: arrow heads, outlines, shadows, a counter's pointer.
double margin(const Annotation& a) {
    const double w = std::isfinite(a.style.width) ? std::max(a.style.width, 1.0) : 1.0;
    double m = std::max(12.0, 3.5 * w + 8);
    if (a.kind == AnnotationKind::counter) m += 0.5 * a.rect.width();
    return m;
}

}  // namespace

bool drawCached(QPainter& painter, const Annotation& item, const std::function<void(QPainter&)>& draw,
                Batch* batch) {
    if (!cacheable(item)) return false;
    const QTransform t = painter.combinedTransform();
    // Upright views only: a y-up document shown the usual way, at any zoom.
    if (t.m12() != 0 || t.m21() != 0 || !(t.m11() > 0) || !(t.m22() < 0) ||
        std::fabs(t.m11() + t.m22()) > 1e-12)
        return false;
    QPaintDevice* device = painter.device();
    const qreal dpr = device->devicePixelRatioF();
    const Rect b = item.bounds();
    if (b.isNull() || !std::isfinite(b.width()) || !std::isfinite(b.height())) return false;
    const double m = margin(item);
    const QRectF area = t.mapRect(QRectF(b.minX() - m, b.minY() - m, b.width() + 2 * m, b.height() + 2 * m));
    const QRectF whole(QPointF(0, 0), QSizeF(EditorLayers::physicalSize(device)));
    if (!whole.contains(area) || area.width() * area.height() > 4'000'000) return false;

    // The device transform moved to the picture: whole pixels move, the fraction stays in the key.
    const QPointF origin = area.topLeft();
    const QPoint at(int(std::floor(origin.x())), int(std::floor(origin.y())));
    Hash h;
    content(h, item);
    h.number(t.m11());
    h.number(t.m22());
    // Where document space lands in the picture: a pan by whole pixels gives the same picture.
    h.number(t.dx() - at.x());
    h.number(t.dy() - at.y());
    h.integer(int64_t(painter.renderHints()));
    const uint64_t key = h.h;

    std::optional<Picture> picture = store().get(key);
    if (picture) picture->at = at;  // a pan by whole pixels finds the picture it made elsewhere
    if (!picture && !store().seenBefore(key)) return false;
    if (!picture) {
        const int w = int(std::ceil(area.right())) - at.x() + 1,
                  hgt = int(std::ceil(area.bottom())) - at.y() + 1;
        QImage image(w, hgt, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.setTransform(t * QTransform::fromTranslate(-at.x(), -at.y()));
            draw(p);
        }
        auto spans = std::make_shared<const std::vector<std::pair<int, int>>>(EditorLayers::paintedSpans(image));
        image.setDevicePixelRatio(dpr);
        picture = Picture{std::move(image), at, std::move(spans)};
        store().put(key, *picture);
    }
    if (batch && batch->add(picture->image, picture->at, picture->spans)) return true;
    if (batch) batch->flush();
    painter.save();
    painter.resetTransform();
    if (!EditorLayers::blendOnto(painter, picture->image, picture->at, picture->spans.get()))
        painter.drawImage(QPointF(picture->at.x() / dpr, picture->at.y() / dpr), picture->image);
    painter.restore();
    return true;
}

void clear() {
    store().clear();
}

bool Batch::add(const QImage& image, QPoint at, std::shared_ptr<const std::vector<std::pair<int, int>>> spans) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1) return false;
    // The clip in the bitmap's own pixels.
    painter_.save();
    painter_.resetTransform();
    const std::optional<std::pair<QImage*, QRect>> target = EditorLayers::blendTarget(painter_);
    painter_.restore();
    if (!target || (!pieces_.empty() && target->first != dynamic_cast<QImage*>(painter_.device()))) return false;
    const QRect area = QRect(at, image.size()) & target->second;
    if (!area.isEmpty()) pieces_.push_back(Piece{image, at, std::move(spans), area});
    return true;
}

void Batch::flush() {
    if (pieces_.empty()) return;
    auto* target = dynamic_cast<QImage*>(painter_.device());
    if (!target) {
        pieces_.clear();
        return;
    }
    int top = INT_MAX, bottom = INT_MIN;
    int64_t pixels = 0;
    for (const Piece& piece : pieces_) {
        top = std::min(top, piece.area.top());
        bottom = std::max(bottom, piece.area.bottom());
        pixels += int64_t(piece.area.width()) * piece.area.height();
    }
    // Taken here, on the painting thread: the helpers only write through these.
    uchar* const bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    constexpr int kBand = 16;
    const int bands = (bottom - top) / kBand + 1;
    // A few small pictures are copied sooner than helpers wake up. The painting thread takes bands
    // itself, so a frame never waits for a helper busy with other work.
    const int helpers = pixels < 400'000 ? 0 : std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 7);
    HelperThreads::forEach(size_t(bands), helpers, [&](size_t band) {
        const int y0 = top + int(band) * kBand, y1 = std::min(bottom, y0 + kBand - 1);
        for (const Piece& piece : pieces_) {
            const int from = std::max(y0, piece.area.top()), to = std::min(y1, piece.area.bottom());
            for (int y = from; y <= to; ++y) {
                int first = 0, last = piece.image.width();
                if (piece.spans) std::tie(first, last) = (*piece.spans)[size_t(y - piece.at.y())];
                const int x0 = std::max(piece.area.left() - piece.at.x(), first),
                          x1 = std::min(piece.area.right() + 1 - piece.at.x(), last);
                if (x0 >= x1) continue;
                EditorLayers::blendRow(
                    reinterpret_cast<const uint32_t*>(piece.image.constScanLine(y - piece.at.y())) + x0,
                    reinterpret_cast<uint32_t*>(bits + y * stride) + piece.at.x() + x0, x1 - x0);
            }
        }
    });
    pieces_.clear();
}

}  // namespace capture::AnnotationPictures
