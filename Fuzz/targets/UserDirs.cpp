// The user's user-dirs.dirs, as any program or hand may have written it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CaptureCore/Shared/AppFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)capture::AppFolders::userDirectoryIn(text, "XDG_PICTURES_DIR", "/home/u");
    (void)capture::AppFolders::userDirectoryIn(text, "", "/");
    return 0;
}
