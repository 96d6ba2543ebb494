#pragma once
// Offscreen layers for what QPainter lacks: a shadow (the blurred alpha of a layer, drawn under it)
// and a transparency layer (a group of drawings that fades as one). A layer covers the device
// pixels of a document rectangle and is painted through the owner's transform, so the code that
// fills it draws in document space as usual. Thread: any; each painter on one thread.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <utility>
#include <optional>
#include <vector>

namespace capture::EditorLayers {

// A premultiplied layer over the device pixels that `documentRect` covers, painted through the
// same transform as the painter it belongs to.
struct Layer {
    QImage image;
    QRect device;  // in the device's own pixels (a high-density screen's ratio included)
    bool isNull() const { return image.isNull(); }
};

// Sizes and positions here are in the device's own pixels, which is what the painter's combined
// transform reaches (its ratio included); drawing after a reset transform is in logical units.
QSize physicalSize(const QPaintDevice* device);

// A transparent layer; null when the rectangle covers no pixel of the device.
Layer makeLayer(QPainter& painter, const QRectF& documentRect);
// Gives `layerPainter` (already begun on the layer's image) the owner's hints and transform.
void beginLayerPainter(QPainter& layerPainter, const QPainter& owner, const Layer& layer);
// Draws the layer where it belongs, at the painter's opacity and clip.
void compositeLayer(QPainter& painter, const Layer& layer);
// The shadow of a layer: its alpha blurred by `sigma` device pixels, moved down by `offset` device
// pixels, in black at `alpha`. A wide blur is computed on a reduced copy, since a shadow has no detail to
// lose.
void drawShadow(QPainter& painter, const Layer& layer, double sigma, double offset, double alpha);
// The alpha of a premultiplied picture blurred by `sigma` of its pixels and multiplied by `gain`:
// opacities 0…1, one per block of k × k pixels (a wide blur is computed on the reduced plane, since
// a shadow has no detail to lose), padded by `margin` blocks on every side so the blur fades out
// inside the plane. Null when the plane would pass the bitmap limits.
struct BlurredAlpha {
    std::vector<float> plane;  // width × height, row by row
    int width = 0, height = 0;
    int k = 1;
    int margin = 0;
    bool isNull() const { return plane.empty(); }
};
BlurredAlpha blurredAlpha(const QImage& picture, double sigma, float gain);
// blurredAlpha of a bitmap of ceil(width) + 1 × ceil(height) + 1 pixels holding an antialiased fill
// of the rectangle (0, 0, width, height). A rectangle's mask is the product of one row and one
// column, and so is its blur: two lines are blurred instead of the whole plane.
BlurredAlpha blurredRectAlpha(QSizeF size, double sigma, float gain);
// Copies a premultiplied picture over the painter's bitmap at whole device pixel `at`, with the
// painter's own source-over rounding, skipping the clear parts (`spans`: per row the first and one
// past the last painted column, when known). Done by hand only where that gives the painter's own
// result — a bitmap device of the same format and ratio 1, plain source-over, full opacity, a clip
// of at most one rectangle — and false otherwise (the caller draws the picture itself). The
// painter's transform must be reset. Small pictures are where the painter's general path spends
// more on handing work to its threads than on the pixels.
// Per row of a premultiplied picture, the first and one past the last column with paint.
std::vector<std::pair<int, int>> paintedSpans(const QImage& picture);

bool blendOnto(QPainter& painter, const QImage& picture, QPoint at,
               const std::vector<std::pair<int, int>>* spans = nullptr);
// Where blendOnto can copy onto the painter's bitmap, the bitmap and the part of it the painter
// may paint (the bitmap cut to its clip); none where it cannot.
std::optional<std::pair<QImage*, QRect>> blendTarget(QPainter& painter);
// One row of blendOnto: `n` premultiplied source pixels over the destination's, source-over.
void blendRow(const uint32_t* source, uint32_t* destination, int n);
// The shadow a fill of `path` (in the painter's coordinates) would cast, in the same units. The
// blurred mask is cached by the path's shape on the device, so equal items share one.
void drawPathShadow(QPainter& painter, const QPainterPath& path, double sigma, double offset, double alpha);
// drawPathShadow of `rect` (in device pixels, no transform) for a rectangle about to be filled
// opaque: only the band around it is drawn, where the fill will not cover the shadow, so the
// result after the fill is the same while the blend under a large page is skipped.
void drawShadowAroundOpaqueRect(QPainter& painter, const QRectF& rect, double sigma, double offset, double alpha);

}  // namespace capture::EditorLayers
