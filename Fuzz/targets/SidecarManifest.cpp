// Sidecar manifests and the image combiner's stored options are read back from disk, where any
// program or a damaged disk may have left anything: decode or refuse, never crash.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Editor/CombineLayout.h"
#include "CaptureCore/Editor/SidecarStore.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json json;
    try {
        json = coding::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const auto manifest = coding::decode<SidecarManifest>(json);
        for (const std::string& name : manifest.assets) (void)SidecarStore::isValidAssetName(name);
        (void)coding::serialize(coding::encode(manifest));
    } catch (const std::exception&) {
    }
    try {
        const auto options = coding::decode<CombineOptions>(json);
        std::vector<Size> sizes(static_cast<size_t>(size % 21), Size{640, 480});
        (void)CombineLayout::documentFrames(CombineLayout::frames(sizes, options));
    } catch (const std::exception&) {
    }
    return 0;
}
