#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "BriskletCapture/Editor/Rendering/AnnotationPictures.h"
#include "BriskletCapture/Editor/Rendering/DocumentPainting.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Editor/Rendering/EditorLayers.h"
#include "CaptureCore/Editor/Imaging/BackdropLayout.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/ParallelSplit.h"
#include "Platform/Qt/QtImage.h"

namespace capture::EditorRenderer {

using namespace EditorLayers;
using namespace DocumentPainting;

namespace {

QRectF qRect(const Rect& r) {
    const Rect s = r.standardized();
    return QRectF(s.minX(), s.minY(), s.width(), s.height());
}

// The caches keyed by preview image keys. The editor raises its key with every new picture, so an
// old entry is never shown again: keeping the most recent few bounds the memory instead of the
// system's eviction.
template <class V>
class KeyedCache {
public:
    std::optional<V> get(int64_t key) {
        std::lock_guard guard(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void put(int64_t key, V value) {
        std::lock_guard guard(mutex_);
        if (values_.emplace(key, std::move(value)).second) order_.push_back(key);
        while (order_.size() > kKeep) {
            values_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr size_t kKeep = 32;
    std::mutex mutex_;
    std::unordered_map<int64_t, V> values_;
    std::deque<int64_t> order_;
};

KeyedCache<Image>& backdropCache() {
    static auto* cache = new KeyedCache<Image>();
    return *cache;
}
KeyedCache<RGBA>& edgeColorCache() {
    static auto* cache = new KeyedCache<RGBA>();
    return *cache;
}

// ---- the export's framed layer and its shadow ---------------------------------------------------

// The shadow of a layer: its alpha blurred by `sigma` pixels, in black at `alpha` (already in the
// plane's opacities), and where the plane's top-left corner lands, in target pixels.
struct ShadowMask : BlurredAlpha {
    double x = 0, y = 0;
};

ShadowMask shadowMask(const Layer& layer, double sigma, double offset, double alpha) {
    ShadowMask mask;
    static_cast<BlurredAlpha&>(mask) = blurredAlpha(layer.image, sigma, float(std::clamp(alpha, 0.0, 1.0)));
    if (mask.isNull()) return mask;
    mask.x = layer.device.x() - mask.margin * mask.k;
    mask.y = layer.device.y() - mask.margin * mask.k + offset;
    return mask;
}

inline uint32_t scaledPixel(uint32_t p, uint32_t f) {  // p × f/255 in each of the four bytes
    uint32_t rb = (p & 0x00ff00ffu) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((p >> 8) & 0x00ff00ffu) * f + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
    return rb | ag;
}

// The layer over `target` (a one-to-one device: pixels are logical pixels), with its shadow under
// it when `shadow` has one: each target pixel becomes layer over (black at shadow α over target),
// bilinear in the shadow plane, in one pass over the rows on several threads. Where the layer is
// opaque the shadow is not looked at.
void compositeWithShadow(QImage& target, const Layer& layer, const ShadowMask& shadow) {
    const QRect L = layer.device;
    QRect area = L;
    std::vector<int> col0;
    std::vector<uint16_t> colWeight;  // weight of column col0 + 1, in 1/256
    QRect shadowRect;
    if (!shadow.isNull()) {
        shadowRect = QRect(int(std::floor(shadow.x)), int(std::floor(shadow.y)), shadow.width * shadow.k + 2,
                           shadow.height * shadow.k + 2);
        area = area.united(shadowRect);
    }
    area = area.intersected(target.rect());
    if (area.isEmpty()) return;
    // The plane sample under a target pixel's centre: a position in plane cells, with its lower
    // neighbour's index and the upper neighbour's share.
    auto sample = [&](double centre, double origin, int& index, uint16_t& weight) {
        const double u = (centre - origin) / shadow.k - 0.5;
        const double f = std::floor(u);
        index = int(f);
        weight = uint16_t(std::lround((u - f) * 256));
        if (weight == 256) {
            ++index;
            weight = 0;
        }
    };
    if (!shadow.isNull()) {
        col0.resize(size_t(area.width()));
        colWeight.resize(size_t(area.width()));
        for (int i = 0; i < area.width(); ++i) sample(area.x() + i + 0.5, shadow.x, col0[size_t(i)], colWeight[size_t(i)]);
    }
    auto planeAt = [&](int x, int y) -> float {
        if (x < 0 || y < 0 || x >= shadow.width || y >= shadow.height) return 0.f;
        return shadow.plane[size_t(y) * size_t(shadow.width) + size_t(x)];
    };
    // Raw rows, taken once: scanLine() on a shared image would detach it on every call, from
    // several threads.
    uchar* const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const int64_t work = int64_t(area.width()) * area.height();
    parallelSplit(area.height(), work, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int Y = area.y() + r;
            uint32_t* out = reinterpret_cast<uint32_t*>(targetBits + Y * targetStride);
            int v0 = 0;
            uint16_t fv = 0;
            bool shadowRow = false;
            if (!shadow.isNull()) {
                sample(Y + 0.5, shadow.y, v0, fv);
                shadowRow = v0 + 1 >= 0 && v0 < shadow.height;
            }
            const float fvf = fv / 256.f;
            // The target pixel under the shadow alone, with the layer's transparency `inverse` left.
            auto shaded = [&](int X) -> uint32_t {
                const uint32_t d = out[X];
                if (!shadowRow) return d;
                const size_t i = size_t(X - area.x());
                const int u0 = col0[i];
                const float fu = colWeight[i] / 256.f;
                const float top = planeAt(u0, v0) * (1 - fu) + planeAt(u0 + 1, v0) * fu;
                const float bottom = planeAt(u0, v0 + 1) * (1 - fu) + planeAt(u0 + 1, v0 + 1) * fu;
                const uint32_t a = uint32_t(std::clamp(top * (1 - fvf) + bottom * fvf, 0.f, 1.f) * 255.f + 0.5f);
                // Black at α a over d: the colour keeps 1 − a of itself, the alpha gains a.
                return scaledPixel(d, 255u - a) + (a << 24);
            };
            const bool inLayerRow = Y >= L.top() && Y <= L.bottom();
            const int layerBegin = inLayerRow ? std::max(L.left(), area.x()) : area.right() + 1;
            const int layerEnd = inLayerRow ? std::min(L.right() + 1, area.right() + 1) : area.right() + 1;
            for (int X = area.x(); X < layerBegin; ++X) out[X] = shaded(X);
            if (inLayerRow) {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(layer.image.constScanLine(Y - L.y())) - L.x();
                for (int X = layerBegin; X < layerEnd;) {
                    if ((in[X] >> 24) == 255) {
                        // Opaque runs, most of a framed picture, are copied as they are.
                        int end = X + 1;
                        while (end < layerEnd && (in[end] >> 24) == 255) ++end;
                        std::memcpy(out + X, in + X, size_t(end - X) * 4);
                        X = end;
                        continue;
                    }
                    const uint32_t l = in[X], la = l >> 24;
                    out[X] = la == 0 ? shaded(X) : l + scaledPixel(shaded(X), 255u - la);
                    ++X;
                }
            }
            for (int X = layerEnd; X <= area.right(); ++X) out[X] = shaded(X);
        }
    });
}

// ---- backdrop helpers ------------------------------------------------------------------------

void fillGradient(QPainter& painter, const Rect& o, const BackdropGradient& row, GradientDirection direction) {
    QPointF a, b;
    switch (direction) {
        case GradientDirection::horizontal:
            a = {o.minX(), o.midY()};
            b = {o.maxX(), o.midY()};
            break;
        case GradientDirection::vertical:
            a = {o.midX(), o.maxY()};
            b = {o.midX(), o.minY()};
            break;
        case GradientDirection::diagonal:
            a = {o.minX(), o.maxY()};
            b = {o.maxX(), o.minY()};
            break;
    }
    QLinearGradient gradient(a, b);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, qColor(row.start));
    gradient.setColorAt(1, qColor(row.end));
    painter.fillRect(qRect(o), gradient);
}

// `picture` scaled to cover `o` and centred on it.
void drawAspectFilled(QPainter& painter, const Image& picture, const Rect& o, bool smooth) {
    const double pw = picture.width(), ph = picture.height();
    const double s = std::max(o.width() / pw, o.height() / ph);
    const Rect target(o.midX() - pw * s / 2, o.midY() - ph * s / 2, pw * s, ph * s);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    drawPicture(painter, picture, target);
    painter.restore();
}

QPainterPath roundedPath(const Rect& f, double r) {
    QPainterPath path;
    path.addRoundedRect(qRect(f), r, r);
    return path;
}

QPainterPath spotlightShape(const Annotation& a) {
    QPainterPath path;
    const QRectF r = qRect(a.rect);
    if (a.style.spotShape == SpotShape::ellipse)
        path.addEllipse(r);
    else
        path.addRoundedRect(r, std::min(r.width() * 0.5, 6.0), std::min(r.height() * 0.5, 6.0));
    return path;
}

}  // namespace

Image blurredBackdrop(const Image& picture, std::optional<int64_t> key) {
    if (key)
        if (auto cached = backdropCache().get(*key)) return *cached;
    Image b = EditorFilters::blurredBackdrop(picture);
    if (b.isNull()) return b;
    if (key) backdropCache().put(*key, b);
    return b;
}

RGBA edgeFillColor(const Image& picture, std::optional<int64_t> key) {
    if (!key) return EditorFilters::averageEdgeColor(picture).value_or(RGBA::white);
    if (auto cached = edgeColorCache().get(*key)) return *cached;
    const auto color = EditorFilters::averageEdgeColor(picture);
    if (!color) return RGBA::white;
    edgeColorCache().put(*key, *color);
    return *color;
}

void drawBackdrop(QPainter& painter, const Backdrop& backdrop, const Rect& outer, const Image& picture,
                  const Mode& mode) {
    painter.save();
    painter.setClipRect(qRect(outer), Qt::IntersectClip);
    switch (backdrop.kind) {
        case BackdropKind::none:
            break;
        case BackdropKind::gradient:
            fillGradient(painter, outer, backdrop.gradientEntry(), backdrop.direction);
            break;
        case BackdropKind::solid:
            painter.fillRect(qRect(outer), qColor(backdrop.color));
            break;
        case BackdropKind::blurred: {
            painter.fillRect(qRect(outer), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
            const Image b =
                blurredBackdrop(picture, mode.isPreview() ? std::optional<int64_t>(mode.imageKey) : std::nullopt);
            if (!b.isNull()) drawAspectFilled(painter, b, outer, true);
            if (backdrop.blurDarken) painter.fillRect(qRect(outer), QColor::fromRgbF(0, 0, 0, 0.3f));
            break;
        }
        case BackdropKind::wallpaper: {
            const Image wallpaper = EditorAssets::shared().wallpaperImage();
            if (!wallpaper.isNull())
                drawAspectFilled(painter, wallpaper, outer, true);
            else
                fillGradient(painter, outer, backdropGradient(0), backdrop.direction);
            break;
        }
        case BackdropKind::image: {
            // Also from disk: a preset's picture outlives the process that chose it.
            const Image chosen =
                backdrop.imageAsset ? EditorAssets::shared().stampImage(*backdrop.imageAsset) : Image();
            if (!chosen.isNull())
                drawAspectFilled(painter, chosen, outer, true);
            else
                painter.fillRect(qRect(outer), qColor(backdrop.color));
            break;
        }
    }
    painter.restore();
}

namespace {

// The region a blur annotation covers: its whole rectangle for a blackout, else the part inside the
// picture and the crop; null when it covers nothing.
Rect coveredRegion(const Annotation& item, const AnnotationDocument& doc) {
    if (item.style.blurStyle == BlurStyle::blackout) {
        const Rect r = item.rect.standardized();
        return r.width() > 0 && r.height() > 0 ? r : Rect::null();
    }
    Rect g = item.rect.standardized().intersection(doc.imageRect());
    if (!g.isNull()) g = g.intersection(doc.crop ? *doc.crop : doc.imageRect());
    if (g.isNull() || !(g.width() > 0) || !(g.height() > 0)) return Rect::null();
    return g;
}

}  // namespace

void drawBlur(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture,
              const Mode& mode) {
    const AnnotationStyle& style = item.style;
    if (style.blurStyle == BlurStyle::blackout) {
        painter.fillRect(qRect(item.rect), qColor(style.color.withAlpha(1)));
        return;
    }
    const Rect g = coveredRegion(item, doc);
    if (g.isNull()) return;

    Image tile;
    if (mode.isPreview()) {
        const std::string key = BlurPreviewCache::key(mode.imageKey, g, style.blurStyle, style.strength);
        tile = mode.cache->image(key, [picture, size = doc.imageSize, g, s = style.blurStyle, k = style.strength] {
            return EditorFilters::blurRegion(picture, size, g, s, k, BlurPreviewCache::kTilePixels);
        });
    } else {
        tile = EditorFilters::blurRegion(picture, doc.imageSize, g, style.blurStyle, style.strength);
    }
    painter.save();
    if (!tile.isNull()) {
        const bool cells = style.blurStyle == BlurStyle::pixelate || style.blurStyle == BlurStyle::hexagon;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !cells);
        drawPicture(painter, tile, g);
    } else {
        // Placeholder: grey hatched with one-device-pixel lines.
        painter.fillRect(qRect(g), QColor::fromRgbF(0.62f, 0.62f, 0.62f));
        painter.setClipRect(qRect(g), Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor::fromRgbF(0.72f, 0.72f, 0.72f), 1 / deviceScale(painter)));
        for (double x = g.minX() - g.height(); x < g.maxX(); x += 8)
            painter.drawLine(QPointF(x, g.minY()), QPointF(x + g.height(), g.maxY()));
    }
    painter.restore();
}

namespace {

// What the blur annotations drawn after an item cover, which the item must leave out: a redaction
// replaces the pixels of its region, colour and alpha. Drawing its tile over them would not do: a
// tile blurred from a transparent picture is itself mostly transparent, and the sharp text under it
// would show through in every output.
struct Covered {
    QPainterPath path;
    Rect bounds = Rect::null();

    bool touches(const Rect& r) const { return !bounds.isNull() && !r.isNull() && bounds.intersects(r); }
    void clipOut(QPainter& painter, const Rect& canvas) const {
        QPainterPath keep;
        keep.addRect(qRect(canvas));
        painter.setClipPath(keep.subtracted(path), Qt::IntersectClip);
    }
};

// For each item, what the blurs after it cover; the entry past the last item is empty.
std::vector<Covered> coveredAfter(const std::vector<const Annotation*>& items, const AnnotationDocument& doc) {
    std::vector<Covered> after(items.size() + 1);
    for (size_t i = items.size(); i-- > 0;) {
        after[i] = after[i + 1];
        if (items[i]->kind != AnnotationKind::blur) continue;
        const Rect g = coveredRegion(*items[i], doc);
        if (g.isNull()) continue;
        QPainterPath region;
        region.addRect(qRect(g));
        after[i].path = after[i].path.isEmpty() ? region : after[i].path.united(region);
        after[i].bounds = after[i].bounds.isNull() ? g : after[i].bounds.unionWith(g);
    }
    return after;
}

// With a batch, the copies of the items' pictures are kept back in it, and it is flushed before
// anything is drawn directly, so that the drawing order stays the items' order. `covered` is what
// later blurs cover (null when nothing), `canvas` the area drawn.
void drawItem(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture,
              const Mode& mode, AnnotationPictures::Batch* batch, const Covered* covered = nullptr,
              const Rect& canvas = Rect::null()) {
    const bool clipped = covered && covered->touches(item.kind == AnnotationKind::blur ? coveredRegion(item, doc)
                                                                                       : item.bounds());
    if (item.kind == AnnotationKind::blur) {
        if (batch) batch->flush();
        painter.save();
        if (clipped) covered->clipOut(painter, canvas);
        drawBlur(painter, item, doc, picture, mode);
        painter.restore();
        return;
    }
    // The canvas redraws far more often than items change: it copies each item's picture.
    auto direct = [&](QPainter& p) { EditorAnnotationDrawing::drawAnnotation(p, item, doc, picture); };
    if (clipped) {
        if (batch) batch->flush();
        painter.save();
        covered->clipOut(painter, canvas);
        direct(painter);
        painter.restore();
        return;
    }
    if (mode.isPreview() && AnnotationPictures::drawCached(painter, item, direct, batch)) return;
    if (batch) batch->flush();
    direct(painter);
}

}  // namespace

void draw(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture,
          const Mode& mode) {
    drawItem(painter, item, doc, picture, mode, nullptr);
}

void drawContent(QPainter& painter, const AnnotationDocument& doc, const Image& picture, const Rect& canvas,
                 const Mode& mode, const Annotation* draft, const std::unordered_set<Uuid>& hidden) {
    painter.save();
    painter.setClipRect(qRect(canvas), Qt::IntersectClip);
    const double s = deviceScale(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !(s / std::max(doc.scale, 1e-9) > 2.5));

    std::vector<const Annotation*> items;
    items.reserve(doc.annotations.size() + 1);
    for (const Annotation& a : doc.annotations)
        if (!hidden.count(a.id)) items.push_back(&a);
    if (draft) items.push_back(draft);
    const std::vector<Covered> covered = coveredAfter(items, doc);

    painter.save();
    const Rect shown = doc.crop ? *doc.crop : doc.imageRect();
    painter.setClipRect(qRect(shown), Qt::IntersectClip);
    if (covered[0].touches(shown)) covered[0].clipOut(painter, canvas);
    drawPicture(painter, picture, doc.imageRect());
    painter.restore();

    bool anySpotlight = false;
    {
        AnnotationPictures::Batch batch(painter);
        for (size_t i = 0; i < items.size(); ++i) {
            const Annotation* a = items[i];
            if (a->kind == AnnotationKind::spotlight) {
                anySpotlight = true;
                continue;
            }
            drawItem(painter, *a, doc, picture, mode, &batch, &covered[i + 1], canvas);
        }
    }

    if (anySpotlight) {
        Layer layer = makeLayer(painter, qRect(canvas));
        if (!layer.isNull()) {
            QPainter lp(&layer.image);
            beginLayerPainter(lp, painter, layer);
            lp.setRenderHint(QPainter::Antialiasing, true);
            const double dim = std::isfinite(doc.spotlightDim) ? std::clamp(doc.spotlightDim, 0.1, 0.9) : 0.5;
            lp.fillRect(qRect(canvas), QColor::fromRgbF(0, 0, 0, float(dim)));
            lp.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const Annotation* a : items)
                if (a->kind == AnnotationKind::spotlight) lp.fillPath(spotlightShape(*a), Qt::black);
            lp.end();
            compositeLayer(painter, layer);
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const Annotation* a : items)
            if (a->kind == AnnotationKind::spotlight && a->style.border) {
                painter.setPen(QPen(qColor(a->style.color), std::max(a->style.width, 0.0)));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(spotlightShape(*a));
            }
        painter.restore();
    }

    if (doc.watermark.isVisible()) EditorAnnotationDrawing::drawWatermark(painter, doc.watermark, canvas);
    painter.restore();
}

Image exportImage(const AnnotationDocument& doc, const Image& base, const std::optional<Image>& adjusted,
                  bool autoExpand) {
    if (doc.backdrop.kind == BackdropKind::wallpaper) EditorAssets::shared().ensureWallpaper();
    const Image picture = adjusted ? *adjusted : adjustedImage(base, doc.adjustments);
    const Rect c = doc.canvasRect(autoExpand);
    const BackdropLayout::Layout layout = BackdropLayout::layout(c.size, doc.backdrop);
    const Rect o = doc.pixelAligned(
        Rect(c.minX() - layout.content.minX(), c.minY() - layout.content.minY(), layout.size.width, layout.size.height));
    if (!std::isfinite(o.width()) || !std::isfinite(o.height())) return Image();
    const double sw = o.width() * doc.scale, sh = o.height() * doc.scale;
    if (!(sw < 1e12 && sh < 1e12)) return Image();
    const AnnotationDocument::PixelSize px = doc.pixelSize(o);
    if (!EditorFilters::bitmapAllowed(px.width, px.height)) return Image();
    const int w = int(px.width), h = int(px.height);

    ImageBuffer buffer;
    try {
        buffer = ImageBuffer(w, h);
    } catch (const std::bad_alloc&) {
        return Image();
    }
    QImage target(buffer.data(), w, h, qsizetype(buffer.bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return Image();
    {
        QPainter painter(&target);
        if (!painter.isActive()) return Image();
        const double sx = w / o.width(), sy = h / o.height();
        painter.setTransform(QTransform(sx, 0, 0, -sy, -o.minX() * sx, h + o.minY() * sy));
        const Mode mode = Mode::exporting();
        const Backdrop& b = doc.backdrop;
        if (!b.isActive()) {
            drawContent(painter, doc, picture, c, mode);
        } else {
            drawBackdrop(painter, b, o, picture, mode);
            const double d = std::isfinite(b.inset) ? std::max(b.inset, 0.0) : 0;
            const Rect f = c.insetBy(-d, -d);
            const double cr = std::isfinite(b.cornerRadius) ? b.cornerRadius : 0;
            const double r = std::max(0.0, std::min(std::min(f.width(), f.height()) * 0.5, cr));
            const double s = deviceScale(painter);
            const double shadow = std::isfinite(b.shadow) ? b.shadow : 0;

            // The framed content is one layer: it casts one shadow as a whole and its corners are cut
            // with antialiasing, which a clip path would not give.
            Layer layer = makeLayer(painter, qRect(f));
            if (!layer.isNull()) {
                QPainter lp(&layer.image);
                beginLayerPainter(lp, painter, layer);
                if (d > 0) lp.fillRect(qRect(f), qColor(edgeFillColor(picture, std::nullopt)));
                drawContent(lp, doc, picture, c, mode);
                if (r > 0) {
                    QPainterPath outside;
                    outside.addRect(qRect(f).adjusted(-1, -1, 1, 1));
                    outside = outside.subtracted(roundedPath(f, r));
                    lp.setRenderHint(QPainter::Antialiasing, true);
                    lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                    lp.fillPath(outside, Qt::black);
                }
                lp.end();
                ShadowMask mask;
                if (shadow > 0) {
                    const double scale = std::max(s, 0.01);
                    mask = shadowMask(layer, 36 * shadow * scale / 2, 10 * shadow * scale,
                                      std::min(0.2 + 0.35 * shadow, 1.0));
                }
                compositeWithShadow(target, layer, mask);
            }
            if (std::isfinite(b.borderOpacity) && b.borderOpacity > 0) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(std::min(b.borderOpacity, 1.0))),
                                    std::max(1 / std::max(s, 0.01), 0.75)));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(roundedPath(f, r));
                painter.restore();
            }
        }
    }
    return Image(std::move(buffer), ColorSpace::sRGB(), doc.scale);
}

}  // namespace capture::EditorRenderer
