#include "BriskletCapture/Editor/EditorLayers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CaptureCore/Editor/EditorFilters.h"
#include "CaptureCore/Shared/BoxBlur.h"

namespace capture::EditorLayers {

Layer makeLayer(QPainter& painter, const QRectF& documentRect) {
    QPaintDevice* dev = painter.device();
    const QRect bounds = painter.combinedTransform().mapRect(documentRect).toAlignedRect().intersected(
        QRect(0, 0, dev->width(), dev->height()));
    Layer layer;
    if (bounds.isEmpty()) return layer;
    const qreal dpr = dev->devicePixelRatioF();
    layer.image = QImage(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr)),
                         QImage::Format_ARGB32_Premultiplied);
    if (layer.image.isNull()) return layer;
    layer.image.setDevicePixelRatio(dpr);
    layer.image.fill(Qt::transparent);
    layer.device = bounds;
    return layer;
}

void beginLayerPainter(QPainter& layerPainter, const QPainter& owner, const Layer& layer) {
    layerPainter.setRenderHints(owner.renderHints());
    layerPainter.setTransform(owner.combinedTransform() * QTransform::fromTranslate(-layer.device.x(), -layer.device.y()));
}

void compositeLayer(QPainter& painter, const Layer& layer) {
    painter.save();
    painter.resetTransform();
    painter.drawImage(layer.device.topLeft(), layer.image);
    painter.restore();
}

void drawShadow(QPainter& painter, const Layer& layer, double sigma, double offset, double alpha) {
    const QImage& src = layer.image;
    const qreal dpr = src.devicePixelRatio();
    sigma *= dpr;
    const int k = std::clamp(int(sigma / 3), 1, 8);
    const double s = sigma / k;
    const int e = BoxBlur::boxesForSigma(s).extent + 1;
    const int sw = (src.width() + k - 1) / k, sh = (src.height() + k - 1) / k;
    const int w = sw + 2 * e, h = sh + 2 * e;
    if (int64_t(w) * h > EditorFilters::kMaxBitmapPixels) return;
    std::vector<float> plane(size_t(w) * size_t(h), 0.f);
    const float norm = 1.f / (255.f * k * k);
    // Block sums of the alpha, k source rows into one plane row.
    std::vector<uint32_t> sums(static_cast<size_t>(sw));
    for (int by = 0; by < sh; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = by * k; y < std::min(src.height(), (by + 1) * k); ++y) {
            const uint8_t* alpha = src.constScanLine(y) + 3;
            const int full = src.width() / k;
            for (int bx = 0; bx < full; ++bx) {
                uint32_t t = 0;
                for (int i = 0; i < k; ++i, alpha += 4) t += *alpha;
                sums[size_t(bx)] += t;
            }
            for (int x = full * k; x < src.width(); ++x, alpha += 4) sums[size_t(full)] += *alpha;
        }
        float* dst = plane.data() + size_t(by + e) * size_t(w) + e;
        for (int bx = 0; bx < sw; ++bx) dst[bx] = float(sums[size_t(bx)]) * norm;
    }
    BoxBlur::blurPlane1(plane, w, h, s, false);
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull()) return;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(shadow.scanLine(y));
        const float* a = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(std::clamp(a[x] * float(alpha), 0.f, 1.f) * 255.f + 0.5f);
            row[x] = v << 24;
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF target(layer.device.x() - e * k / dpr, layer.device.y() - e * k / dpr + offset / dpr, w * k / dpr,
                        h * k / dpr);
    painter.drawImage(target, shadow);
    painter.restore();
}

}  // namespace capture::EditorLayers
