#pragma once
// The clean-up of the editor's temporary exports against the clipboard: a copied, pinned or
// dragged export that the clipboard still offers keeps its folder however old it is. Each new
// editor asks for it once. Thread: main (it reads the clipboard).

#include <cstddef>
#include <memory>

#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app::EditorTemporaryExports {

// EditorTemporary::prune with the files the clipboard references; answers how many entries went.
size_t prune(const platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());

// The same without holding the main thread on the disk or on the clipboard's owner: the folder is
// looked at on `background`, and only when something in it is old enough to go is the clipboard
// read on `main` and the entries removed on `background`. An editor opening with nothing to clean
// (nearly always) reads no clipboard at all. `pasteboard` must outlive the work.
void pruneLater(std::shared_ptr<Executor> background, std::shared_ptr<Executor> main,
                const platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());
// On the shared task pool and the main actor.
void pruneLater();

}  // namespace capture::app::EditorTemporaryExports
