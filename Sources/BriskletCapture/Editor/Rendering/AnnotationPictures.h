#pragma once
// The canvas's pictures of single annotations. The canvas redraws every item on every pointer
// move while almost none of them change, and antialiased paths, shadows and text cost far more
// to rasterise than to copy: an item drawn once at a zoom is kept as a picture at the device's
// resolution, keyed by everything that decides its pixels (its content, the zoom and the fraction
// of a pixel where it lands), and copied pixel for pixel afterwards, which gives the same pixels
// as drawing it. The picture is made the second time an item is drawn alike, so a frame after an
// edit or a zoom costs what drawing costs. Items that depend on what lies beneath them (highlighters
// multiply) or on pictures that may change under the same name (image layers and image stamps), items that
// leave the device, and turned or mirrored views are drawn directly. The pictures are bounded by a pixel
// budget, the oldest going first. Thread: any (one lock).

#include <QPainter>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "CaptureCore/Editor/Annotations/Annotation.h"

namespace capture::AnnotationPictures {

inline constexpr int64_t kPixelBudget = 24'000'000;

// Pictures copied for one frame, kept back and copied together (bands of rows over the
// processors, each pixel still receiving the pictures in their order) when the frame draws
// something else or ends. Where the painter's bitmap cannot take them so, they are copied at once.
class Batch {
public:
    explicit Batch(QPainter& painter) : painter_(painter) {}
    ~Batch() { flush(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Copies what is kept back: call before drawing anything else on the painter.
    void flush();
    // Keeps a picture back; false when it must be copied now.
    bool add(const QImage& image, QPoint at, std::shared_ptr<const std::vector<std::pair<int, int>>> spans);

private:
    struct Piece {
        QImage image;
        QPoint at;
        std::shared_ptr<const std::vector<std::pair<int, int>>> spans;
        QRect area;  // on the bitmap, within its clip
    };
    QPainter& painter_;
    std::vector<Piece> pieces_;
};

// Draws `item` from its picture, making the picture with `draw` when the item was drawn alike
// before; false when there is no picture to draw (the caller then draws it directly). With a
// batch, the copy may be kept back in it.
bool drawCached(QPainter& painter, const Annotation& item, const std::function<void(QPainter&)>& draw,
                Batch* batch = nullptr);

// Forgets every picture.
void clear();

}  // namespace capture::AnnotationPictures
