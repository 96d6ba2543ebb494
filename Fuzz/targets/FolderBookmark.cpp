// Folder bookmarks: the saved capture folder, as bytes under a defaults key.
#include <vector>

#include "CaptureCore/Capture/FolderBookmark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bookmark = capture::FolderBookmark::fromData(std::vector<uint8_t>(data, data + size));
    if (!bookmark) return 0;
    // What was accepted is what gets written back when the folder moves.
    auto again = capture::FolderBookmark::fromData(bookmark->data());
    if (!again || !(*again == *bookmark)) __builtin_trap();
    return 0;
}
