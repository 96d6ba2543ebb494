// Annotations pasted from the clipboard come from any application: read them under the limits,
// then do with what was read everything the editor does with a pasted item (draw bounds, hit
// tests, handles, a move, copying again), which must never crash or run away.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnnotationClipboard::Decoded decoded = AnnotationClipboard::decode(data, size);
    if (decoded.status != AnnotationClipboard::Decoded::Status::annotations) return 0;
    AnnotationDocument doc(Size{800, 600}, 2);
    for (const Annotation& a : decoded.items) {
        (void)a.bounds();
        (void)a.contains(Point{10, 10}, 4);
        (void)a.handles(20);
        doc.annotations.push_back(a.moved(12, -12));
    }
    (void)doc.canvasRect(true);
    (void)doc.nextCounterNumber();
    (void)AnnotationClipboard::encode(doc.annotations);
    return 0;
}
