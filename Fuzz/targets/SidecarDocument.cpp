// A sidecar's manifest as the editor reads it back: under the sidecar limits, with its document
// clamped. What comes through is laid out as an export would be (canvas, backdrop, pixel size),
// so a stored document can never make the editor allocate or loop without bound.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CaptureCore/Editor/Storage/SidecarStore.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto manifest = SidecarStore::decodeManifest(std::vector<uint8_t>(data, data + size));
    if (!manifest) return 0;
    const AnnotationDocument& doc = manifest->document;
    const Rect outer = doc.outerRect(true);
    if (std::isfinite(outer.width()) && std::isfinite(outer.height())) (void)doc.pixelSize(doc.pixelAligned(outer));
    for (const Annotation& a : doc.annotations) {
        (void)a.bounds();
        (void)a.handles(20);
    }
    return 0;
}
