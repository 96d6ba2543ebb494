// Sidecar manifests and the image combiner's stored options are read back from disk, where any
// program or a damaged disk may have left anything: decode or refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The store reads and writes manifests in one pass: the same outcome as the tree's reader.
    std::optional<SidecarManifest> onePass;
    try {
        onePass = manifestFromJson(text);
    } catch (const DecodingError&) {
    }
    Json json;
    try {
        json = coding::parse(text);
    } catch (const std::exception&) {
        if (onePass) std::abort();
        return 0;
    }
    try {
        const auto manifest = coding::decode<SidecarManifest>(json);
        if (!onePass || onePass->document.annotations.size() != manifest.document.annotations.size()) std::abort();
        // Items without an id get fresh ones on each read (the document's own target checks ids).
        for (size_t i = 0; i < manifest.document.annotations.size(); ++i)
            onePass->document.annotations[i].id = manifest.document.annotations[i].id;
        for (const std::string& name : manifest.assets) (void)SidecarStore::isValidAssetName(name);
        const std::string written = coding::serialize(coding::encode(manifest));
        if (manifestJson(*onePass) != written) std::abort();
    } catch (const DecodingError&) {
        if (onePass) std::abort();
    } catch (const EncodingError&) {
    }
    try {
        const auto options = coding::decode<CombineOptions>(json);
        std::vector<Size> sizes(static_cast<size_t>(size % 21), Size{640, 480});
        (void)CombineLayout::documentFrames(CombineLayout::frames(sizes, options));
    } catch (const std::exception&) {
    }
    return 0;
}
