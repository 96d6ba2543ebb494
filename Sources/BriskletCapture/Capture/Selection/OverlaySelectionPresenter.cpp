#include "BriskletCapture/Capture/Selection/OverlaySelectionPresenter.h"

#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"

namespace capture::app {

namespace {

SelectionResult converted(const ScreenSelection::Result& result) {
    if (const ScreenSource::Window* window = result.windowValue())
        return SelectionResult::window(*window, result.frozen);
    return SelectionResult::region(result.rect(), result.frozen);
}

struct OverlaySession : SelectionSession {
    std::shared_ptr<ScreenSelection> selection;
    void cancel() override {
        if (selection) selection->finish(std::nullopt);
    }
};

}  // namespace

std::shared_ptr<SelectionSession> OverlaySelectionPresenter::present(SelectionRequest request,
                                                                     SelectionCompletion completion) {
    ScreenSelection::Options options;
    options.windows = std::move(request.windows);
    options.selectingWindow = request.selectingWindow;
    options.snapshots = std::move(request.snapshots);
    options.adjust = request.adjust;
    options.previousRegion = request.previousRegion;
    options.allowsDisplay = request.allowsDisplay;
    if (request.toolbar) {
        ScreenSelection::Toolbar toolbar;
        toolbar.buttons = request.toolbar->buttons;
        toolbar.doubleClick = request.toolbar->doubleClick;
        toolbar.handler = [handler = request.toolbar->handler](const ScreenSelection::Result& result,
                                                                ScreenSelection::ToolbarAction action) {
            if (handler) handler(converted(result), action);
        };
        options.toolbar = std::move(toolbar);
    }
    // The session reads the ratio and fixed size from the stored preferences itself.
    SelectionEnvironment environment;
    if (options.toolbar) environment.toolbar = std::make_shared<QtSelectionToolbar>();
    auto session = std::make_shared<OverlaySession>();
    session->selection = ScreenSelection::create(
        std::move(options),
        [completion = std::move(completion)](std::optional<ScreenSelection::Result> result) {
            if (!completion) return;
            if (result)
                completion(converted(*result));
            else
                completion(std::nullopt);
        },
        environment);
    session->selection->show();
    return session;
}

}  // namespace capture::app
