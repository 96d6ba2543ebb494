#pragma once
// The clean-up of the editor's temporary exports against the clipboard: a copied, pinned or
// dragged export that the clipboard still offers keeps its folder however old it is. Each new
// editor calls it once. Thread: main (it reads the clipboard).

#include <cstddef>

#include "Platform/Pasteboard.h"

namespace capture::app::EditorTemporaryExports {

// EditorTemporary::prune with the files the clipboard references; answers how many entries went.
size_t prune(const platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());

}  // namespace capture::app::EditorTemporaryExports
