#pragma once
// Alerts as Qt message boxes, brought to the front over whatever application is active.

#include "BriskletCapture/Services/AlertPresenter.h"

namespace capture::app {

class QtAlertPresenter : public AlertPresenter {
public:
    size_t runModal(const Alert& alert) override;
};

}  // namespace capture::app
