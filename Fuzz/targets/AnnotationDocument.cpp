// Annotation documents arrive from sidecars on disk and from the clipboard: any bytes must either
// decode or be refused, and whatever decodes must encode and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CaptureCore/Editor/AnnotationDocument.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json json;
    try {
        json = coding::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    (void)decodeAnnotationList(json);
    AnnotationDocument document;
    try {
        document = coding::decode<AnnotationDocument>(json);
    } catch (const DecodingError&) {
        return 0;
    }
    std::string once;
    try {
        once = coding::serialize(coding::encode(document));
    } catch (const EncodingError&) {
        return 0;  // only non-finite numbers are refused, and JSON cannot hold them
    }
    const auto back = coding::decode<AnnotationDocument>(coding::parse(once));
    if (coding::serialize(coding::encode(back)) != once) std::abort();
    for (const Annotation& a : back.annotations) {
        (void)a.bounds();
        (void)a.contains({1, 1}, 4);
        (void)a.handles(20);
    }
    return 0;
}
