// The watermark and the arrows of a document read from a sidecar or the clipboard decide how much
// drawing is done: whatever decodes must give a bounded tile grid and finite arrow shapes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Annotations/ArrowGeometry.h"
#include "CaptureCore/Editor/Imaging/WatermarkTiles.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnnotationDocument document;
    try {
        document = coding::decode<AnnotationDocument>(
            coding::parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const std::exception&) {
        return 0;
    }
    const Watermark& w = document.watermark;
    const double fontSize = WatermarkTiles::fontSize(w);
    // Text metrics stand in as multiples of the size, as a font gives them.
    const auto grid = WatermarkTiles::tiled(fontSize * double(w.text.size()) * 0.6, fontSize * 0.9,
                                            fontSize * 0.3, fontSize, document.canvasRect(true));
    if (grid.origins.size() > WatermarkTiles::kMaxTiles || !(grid.stepX >= 1) || !(grid.stepY >= 1))
        std::abort();
    (void)WatermarkTiles::angle(w.rotation);
    for (const Annotation& a : document.annotations) {
        if (a.kind != AnnotationKind::arrow || a.points.size() < 2) continue;
        const auto shape = ArrowGeometry::make(a.points[0], a.points[1], a.control, a.style);
        if (shape && (!(shape->width >= 1) || shape->head.size() != 3 || shape->body.empty())) std::abort();
    }
    return 0;
}
