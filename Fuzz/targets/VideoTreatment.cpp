// The video treatment as an edit's stored state may hold it. Any JSON object decodes (each key on
// its own, nothing clamped), comes back unchanged after being written, and, whatever its numbers,
// treats a small frame into a frame of the same size.
#include "JsonTarget.h"

#include "CaptureCore/Recording/VideoTreatment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    auto treatment = fuzzing::decodeAndRoundTrip<capture::VideoTreatment>(*json);
    if (json->is_object() && !treatment) __builtin_trap();
    if (!treatment) return 0;
    capture::ImageBuffer pixels(17, 11);
    pixels.fill(capture::PixelBGRA{10, 200, 30, 255});
    const capture::Image frame(std::move(pixels));
    for (double t : {treatment->start, (treatment->start + treatment->end) / 2, treatment->end + 1}) {
        const capture::Image out = treatment->apply(frame, t);
        if (out.width() != frame.width() || out.height() != frame.height()) __builtin_trap();
    }
    return 0;
}
