#pragma once
// The capture controller's selections shown on the overlay panels of every screen.

#include "BriskletCapture/Capture/Selection/SelectionPresenter.h"

namespace capture::app {

class OverlaySelectionPresenter : public SelectionPresenter {
public:
    std::shared_ptr<SelectionSession> present(SelectionRequest request, SelectionCompletion completion) override;
};

}  // namespace capture::app
