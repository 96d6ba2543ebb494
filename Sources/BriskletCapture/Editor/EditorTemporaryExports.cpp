#include "BriskletCapture/Editor/EditorTemporaryExports.h"

#include <vector>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app::EditorTemporaryExports {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

}  // namespace

size_t prune(const platform::Pasteboard& pasteboard) {
    return EditorTemporary::prune(MediaClipboard::referencedFiles(pasteboard));
}

void pruneLater(std::shared_ptr<Executor> background, std::shared_ptr<Executor> main,
                const platform::Pasteboard& pasteboard) {
    // Thread: background, then main (the clipboard), then background again.
    background->post([background, main, &pasteboard] {
        if (!EditorTemporary::anyExpired()) return;
        main->post([background, &pasteboard] {
            background->post([held = MediaClipboard::referencedFiles(pasteboard)] {
                if (const size_t removed = EditorTemporary::prune(held))
                    logEvent("editor", "removed " + std::to_string(removed) + " old temporary exports");
            });
        });
    });
}

void pruneLater() {
    static const auto pool = std::make_shared<TaskPoolExecutor>();
    static const auto main = std::make_shared<MainActorExecutor>();
    pruneLater(pool, main);
}

}  // namespace capture::app::EditorTemporaryExports
