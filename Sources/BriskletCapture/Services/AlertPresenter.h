#pragma once
// Modal alerts, behind an interface so every decision they lead to runs in tests.

#include <optional>
#include <string>
#include <vector>

namespace capture::app {

struct Alert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // the first is the default
    // The button that Escape and closing the alert answer; none: the last.
    std::optional<size_t> escapeButton = std::nullopt;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Brings the application to the front, runs the alert modally and answers the index of the
    // chosen button (a closed alert counts as the last button).
    virtual size_t runModal(const Alert& alert) = 0;
};

}  // namespace capture::app
