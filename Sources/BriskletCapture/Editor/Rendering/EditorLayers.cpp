#include "BriskletCapture/Editor/Rendering/EditorLayers.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Shared/Imaging/BoxBlur.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/ParallelSplit.h"

namespace capture::EditorLayers {

QSize physicalSize(const QPaintDevice* dev) {
    // A bitmap counts its own pixels; a widget counts logical ones.
    if (dev->devType() == QInternal::Image || dev->devType() == QInternal::Pixmap)
        return {dev->width(), dev->height()};
    const qreal dpr = dev->devicePixelRatioF();
    return {int(std::ceil(dev->width() * dpr)), int(std::ceil(dev->height() * dpr))};
}

Layer makeLayer(QPainter& painter, const QRectF& documentRect) {
    // The painter's combined transform reaches the device's own pixels (its ratio included).
    const QRect bounds = painter.combinedTransform()
                             .mapRect(documentRect)
                             .toAlignedRect()
                             .intersected(QRect(QPoint(0, 0), physicalSize(painter.device())));
    Layer layer;
    if (bounds.isEmpty()) return layer;
    // The core's pixel memory: handed over transparent, so the layer needs no clearing pass.
    ImageBuffer* pixels = nullptr;
    try {
        pixels = new ImageBuffer(bounds.width(), bounds.height());
    } catch (const std::exception&) {
        return layer;
    }
    layer.image = QImage(
        pixels->data(), bounds.width(), bounds.height(), qsizetype(pixels->bytesPerRow()),
        QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<ImageBuffer*>(info); },
        pixels);
    if (layer.image.isNull()) {
        delete pixels;
        return layer;
    }
    layer.device = bounds;
    return layer;
}

void beginLayerPainter(QPainter& layerPainter, const QPainter& owner, const Layer& layer) {
    layerPainter.setRenderHints(owner.renderHints());
    layerPainter.setTransform(owner.combinedTransform() *
                              QTransform::fromTranslate(-layer.device.x(), -layer.device.y()));
}

void compositeLayer(QPainter& painter, const Layer& layer) {
    const qreal dpr = painter.device()->devicePixelRatioF();
    QImage image = layer.image;
    image.setDevicePixelRatio(dpr);
    painter.save();
    painter.resetTransform();  // what remains is the device's own ratio: logical units
    painter.drawImage(QPointF(layer.device.x() / dpr, layer.device.y() / dpr), image);
    painter.restore();
}

std::vector<std::pair<int, int>> paintedSpans(const QImage& image) {
    std::vector<std::pair<int, int>> spans(size_t(image.height()), {0, 0});
    for (int y = 0; y < image.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        int first = 0, last = image.width();
        while (first < last && (row[first] >> 24) == 0) ++first;
        while (last > first && (row[last - 1] >> 24) == 0) --last;
        spans[size_t(y)] = {first, last};
    }
    return spans;
}

std::optional<std::pair<QImage*, QRect>> blendTarget(QPainter& painter) {
    auto* target = dynamic_cast<QImage*>(painter.device());
    if (!target || target->format() != QImage::Format_ARGB32_Premultiplied ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        target->devicePixelRatio() != 1)
        return std::nullopt;
    QRect area = target->rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1) return std::nullopt;
        area &= clip.boundingRect();
    }
    return std::pair{target, area};
}

void blendRow(const uint32_t* s, uint32_t* d, int n) {
    // Without branches, so the compiler can do several pixels at once: a clear source pixel
    // multiplies by 255, which this rounding leaves exact, and an opaque one by 0.
    for (int i = 0; i < n; ++i) {
        const uint32_t p = s[i], q = d[i];
        const uint32_t k = 255 - (p >> 24);
        uint32_t rb = (q & 0x00ff00ff) * k;
        rb = ((rb + ((rb >> 8) & 0x00ff00ff) + 0x00800080) >> 8) & 0x00ff00ff;
        uint32_t ag = ((q >> 8) & 0x00ff00ff) * k;
        ag = (ag + ((ag >> 8) & 0x00ff00ff) + 0x00800080) & 0xff00ff00;
        d[i] = p + (rb | ag);
    }
}

bool blendOnto(QPainter& painter, const QImage& src, QPoint at,
               const std::vector<std::pair<int, int>>* spans) {
    const std::optional<std::pair<QImage*, QRect>> found = blendTarget(painter);
    if (!found || src.format() != QImage::Format_ARGB32_Premultiplied || src.devicePixelRatio() != 1)
        return false;
    QImage* target = found->first;
    const QRect area = QRect(at, src.size()) & found->second;
    if (area.isEmpty()) return true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int first = 0, last = src.width();
        if (spans) std::tie(first, last) = (*spans)[size_t(y - at.y())];
        const int x0 = std::max(area.left() - at.x(), first), x1 = std::min(area.right() + 1 - at.x(), last);
        if (x0 >= x1) continue;
        blendRow(reinterpret_cast<const uint32_t*>(src.constScanLine(y - at.y())) + x0,
                 reinterpret_cast<uint32_t*>(target->scanLine(y)) + at.x() + x0, x1 - x0);
    }
    return true;
}

namespace {

// A blurred alpha mask, kept at 1 / k of the device resolution with `e` reduced pixels of margin
// on every side; it is drawn stretched by k.
struct Shadow {
    QImage image;
    int k = 1;
    int e = 0;
};

// `sigma` in the source's own pixels.
Shadow shadowOf(const BlurredAlpha& blurred, double alpha) {
    Shadow out;
    if (blurred.isNull()) return out;
    const int w = blurred.width, h = blurred.height;
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull()) return out;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(shadow.scanLine(y));
        const float* a = blurred.plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(std::clamp(a[x] * float(alpha), 0.f, 1.f) * 255.f + 0.5f);
            row[x] = v << 24;
        }
    }
    out.image = std::move(shadow);
    out.k = blurred.k;
    out.e = blurred.margin;
    return out;
}

// Draws the shadow of a source whose top-left pixel lies at `topLeft`, `offset` lower (device pixels).
void placeShadow(QPainter& painter, const Shadow& shadow, QPointF topLeft, double offset) {
    if (shadow.image.isNull()) return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    const int k = shadow.k, e = shadow.e;
    const QRectF physical(topLeft.x() - e * k, topLeft.y() - e * k + offset, shadow.image.width() * k,
                          shadow.image.height() * k);
    painter.save();
    painter.resetTransform();
    // An unscaled shadow lands on the nearest whole pixel: a blur shows no half-pixel shift.
    const QPoint whole(int(std::lround(physical.x())), int(std::lround(physical.y())));
    if (k != 1 || dpr != 1 || !blendOnto(painter, shadow.image, whole)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(
            QRectF(physical.x() / dpr, physical.y() / dpr, physical.width() / dpr, physical.height() / dpr),
            shadow.image);
    }
    painter.restore();
}

// Shadows of paths by their shape in device pixels: items of one size (counters, stickers,
// labels) share one, and a redraw of the canvas blurs nothing again.
class ShadowCache {
public:
    std::optional<Shadow> get(uint64_t key) {
        std::lock_guard guard(mutex_);
        auto it = shadows_.find(key);
        if (it == shadows_.end()) return std::nullopt;
        return it->second;
    }
    void put(uint64_t key, Shadow shadow) {
        std::lock_guard guard(mutex_);
        if (shadows_.emplace(key, std::move(shadow)).second) order_.push_back(key);
        while (order_.size() > kKeep) {
            shadows_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr size_t kKeep = 128;
    std::mutex mutex_;
    std::unordered_map<uint64_t, Shadow> shadows_;
    std::deque<uint64_t> order_;
};

ShadowCache& shadowCache() {
    static auto* cache = new ShadowCache();
    return *cache;
}

// A rectangle with upright sides whose corner is at the origin (as addRect makes one, through any
// transform that keeps sides upright): four corners, closed, each side along an axis.
bool isUprightRect(const QPainterPath& path) {
    const int n = path.elementCount();
    if (n != 5) return false;
    const QRectF box = path.boundingRect();
    if (box.topLeft() != QPointF(0, 0)) return false;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element el = path.elementAt(i);
        if (i == 0 ? !el.isMoveTo() : !el.isLineTo()) return false;
        if ((el.x != box.left() && el.x != box.right()) || (el.y != box.top() && el.y != box.bottom()))
            return false;
        if (i > 0) {
            const QPainterPath::Element before = path.elementAt(i - 1);
            if ((el.x != before.x) == (el.y != before.y)) return false;
        }
    }
    const QPainterPath::Element first = path.elementAt(0), last = path.elementAt(n - 1);
    return first.x == last.x && first.y == last.y;
}

void mix(uint64_t& h, int64_t v) {
    h ^= uint64_t(v);
    h *= 1099511628211ull;
}

}  // namespace

namespace {

// The reduction, margin and size of a blurred plane for a source of `width` × `height` pixels;
// false past the bitmap limits.
bool shapePlane(BlurredAlpha& out, int width, int height, double sigma, double& reducedSigma) {
    const int k = std::clamp(int(sigma / 3), 1, 8);
    reducedSigma = sigma / k;
    const int e = BoxBlur::boxesForSigma(reducedSigma).extent + 1;
    const int sw = (width + k - 1) / k, sh = (height + k - 1) / k;
    const int w = sw + 2 * e, h = sh + 2 * e;
    if (int64_t(w) * h > EditorFilters::kMaxBitmapPixels) return false;
    out.width = w;
    out.height = h;
    out.k = k;
    out.margin = e;
    return true;
}

// One side of a rectangle's mask reduced by `k` and blurred: the coverage of each pixel of a span
// [0, length) summed per block of k, in a line padded by `margin` blocks, blurred as the plane's
// rows and columns are (zero outside; the plane's bound on the blur kept).
std::vector<float> blurredSide(double length, int pixels, int k, int margin, int lineLength, double sigma,
                               int planeSide) {
    std::vector<float> line(size_t(lineLength), 0.f);
    for (int x = 0; x < pixels; ++x) {
        const double covered = std::clamp(std::min(double(x + 1), length) - double(x), 0.0, 1.0);
        line[size_t(margin + x / k)] += float(covered);
    }
    sigma = std::min(sigma, 4.0 * planeSide + 64);
    const BoxBlur::Boxes boxes = BoxBlur::boxesForSigma(sigma);
    std::vector<float> scratch;
    if (boxes.extent > 0) BoxBlur::blur3<1>(line, scratch, lineLength, boxes);
    return line;
}

}  // namespace

namespace {

// The plane's geometry in `out` (no plane) and its two blurred sides, the gain folded into `down`:
// the plane is across[x] × down[y]. False when there is no plane to make.
bool rectSides(QSizeF size, double sigma, float gain, BlurredAlpha& out, std::vector<float>& across,
               std::vector<float>& down) {
    const double width = std::max(0.0, size.width()), height = std::max(0.0, size.height());
    if (!(width < 16384 && height < 16384)) return false;
    const int pixelsX = int(std::ceil(width)) + 1, pixelsY = int(std::ceil(height)) + 1;
    double s = 0;
    if (!shapePlane(out, pixelsX, pixelsY, sigma, s)) return false;
    const int k = out.k, e = out.margin, w = out.width, h = out.height;
    const int side = std::max(w, h);
    across = blurredSide(width, pixelsX, k, e, w, s, side);
    down = blurredSide(height, pixelsY, k, e, h, s, side);
    const float norm = gain / float(k * k);
    for (float& v : down) v *= norm;
    return true;
}

}  // namespace

BlurredAlpha blurredRectAlpha(QSizeF size, double sigma, float gain) {
    BlurredAlpha out;
    std::vector<float> across, down;
    if (!rectSides(size, sigma, gain, out, across, down)) return {};
    const int w = out.width, h = out.height;
    out.plane.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        float* row = out.plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) row[x] = across[size_t(x)] * down[size_t(y)];
    }
    return out;
}

namespace {

// shadowOf(blurredRectAlpha(…)) without the plane between them: the same products, made straight
// into the shadow's pixels (a page's shadow is the first thing an editor's canvas draws).
Shadow rectShadowOf(QSizeF size, double sigma, double alpha) {
    Shadow out;
    BlurredAlpha shape;
    std::vector<float> across, down;
    if (!rectSides(size, sigma, 1.f, shape, across, down)) return out;
    QImage shadow(shape.width, shape.height, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull()) return out;
    const float a = float(alpha);
    for (int y = 0; y < shape.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(shadow.scanLine(y));
        const float v = down[size_t(y)];
        for (int x = 0; x < shape.width; ++x) {
            const float value = across[size_t(x)] * v;
            row[x] = uint32_t(std::clamp(value * a, 0.f, 1.f) * 255.f + 0.5f) << 24;
        }
    }
    out.image = std::move(shadow);
    out.k = shape.k;
    out.e = shape.margin;
    return out;
}

}  // namespace

BlurredAlpha blurredAlpha(const QImage& src, double sigma, float gain) {
    BlurredAlpha out;
    double s = 0;
    if (!shapePlane(out, src.width(), src.height(), sigma, s)) return out;
    const int k = out.k, e = out.margin, w = out.width, h = out.height;
    const int sw = (src.width() + k - 1) / k, sh = (src.height() + k - 1) / k;
    out.plane.assign(size_t(w) * size_t(h), 0.f);
    const float norm = gain / (255.f * float(k * k));
    // Block sums of the alpha: each column summed over the block's k rows, then k columns into one
    // block; rows of blocks on several threads. QImage's accessors are calls into Qt: taken once,
    // so the loops stay loops the compiler can vectorise.
    const int srcWidth = src.width(), srcHeight = src.height();
    const uchar* const srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    parallelSplit(sh, int64_t(srcWidth) * srcHeight, [&](int b0, int b1) {
        std::vector<uint32_t> columns(static_cast<size_t>(srcWidth));
        for (int by = b0; by < b1; ++by) {
            std::fill(columns.begin(), columns.end(), 0u);
            uint32_t* c = columns.data();
            for (int y = by * k; y < std::min(srcHeight, (by + 1) * k); ++y) {
                const uint32_t* px = reinterpret_cast<const uint32_t*>(srcBits + y * srcStride);
                for (int x = 0; x < srcWidth; ++x) c[x] += px[x] >> 24;
            }
            float* dst = out.plane.data() + size_t(by + e) * size_t(w) + e;
            for (int bx = 0; bx < sw; ++bx) {
                uint32_t t = 0;
                for (int x = bx * k; x < std::min(srcWidth, (bx + 1) * k); ++x) t += c[x];
                dst[bx] = float(t) * norm;
            }
        }
    });
    BoxBlur::blurPlane1(out.plane, w, h, s, false);
    return out;
}

void drawShadow(QPainter& painter, const Layer& layer, double sigma, double offset, double alpha) {
    placeShadow(painter, shadowOf(blurredAlpha(layer.image, sigma, 1.f), alpha), layer.device.topLeft(),
                offset);
}

void drawPathShadow(QPainter& painter, const QPainterPath& path, double sigma, double offset, double alpha) {
    const QPainterPath onDevice = painter.combinedTransform().map(path);
    const QRectF bounds = onDevice.boundingRect();
    if (bounds.isEmpty() || !(bounds.width() < 16384 && bounds.height() < 16384)) return;
    // Off the device by more than the blur reaches: nothing to draw.
    const double reach = 3 * sigma + std::fabs(offset);
    if (!bounds.adjusted(-reach, -reach, reach, reach)
             .intersects(QRectF(QPointF(0, 0), QSizeF(physicalSize(painter.device())))))
        return;
    // The mask is made for the shape moved to the origin and placed where the shape is: a blur
    // hides the fraction of a pixel that this resamples, and equal shapes anywhere share a mask.
    const QPointF origin = bounds.topLeft();
    const QPainterPath local = onDevice.translated(-origin);

    uint64_t key = 1469598103934665603ull;
    mix(key, int64_t(std::llround(sigma * 64)));
    mix(key, int64_t(std::llround(alpha * 4096)));
    for (int i = 0; i < local.elementCount(); ++i) {
        const QPainterPath::Element el = local.elementAt(i);
        mix(key, int64_t(el.type));
        mix(key, int64_t(std::llround(el.x * 16)));
        mix(key, int64_t(std::llround(el.y * 16)));
    }
    std::optional<Shadow> shadow = shadowCache().get(key);
    if (!shadow && isUprightRect(local)) {
        shadow = rectShadowOf(local.boundingRect().size(), sigma, alpha);
        shadowCache().put(key, *shadow);
    } else if (!shadow) {
        const QRectF lb = local.boundingRect();
        QImage mask(int(std::ceil(lb.right())) + 1, int(std::ceil(lb.bottom())) + 1,
                    QImage::Format_ARGB32_Premultiplied);
        if (mask.isNull()) return;
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(local, Qt::black);
        }
        shadow = shadowOf(blurredAlpha(mask, sigma, 1.f), alpha);
        shadowCache().put(key, *shadow);
    }
    placeShadow(painter, *shadow, origin, offset);
}

void drawShadowAroundOpaqueRect(QPainter& painter, const QRectF& rect, double sigma, double offset,
                                double alpha) {
    if (rect.isEmpty()) return;
    QPainterPath path;
    path.addRect(rect);
    // Pixels whose centres lie inside `rect` are covered by the fill that follows: `inner` holds
    // only such pixels, and four bands without overlap tile the rest of the shadow's reach.
    const QRect inner = rect.toAlignedRect().adjusted(1, 1, -1, -1);
    if (inner.width() < 1 || inner.height() < 1) return drawPathShadow(painter, path, sigma, offset, alpha);
    const int reach = int(std::ceil(3 * sigma + std::fabs(offset))) + 2;
    const QRect outer = rect.toAlignedRect().adjusted(-reach, -reach, reach, reach);
    const QRect bands[] = {
        QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)),
        QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())),
        QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
        QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())),
    };
    for (const QRect& band : bands) {
        painter.save();
        painter.setClipRect(band, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        drawPathShadow(painter, path, sigma, offset, alpha);
        painter.restore();
    }
}

}  // namespace capture::EditorLayers
