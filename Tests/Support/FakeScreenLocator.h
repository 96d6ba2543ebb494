#pragma once
// Made-up screens and pointer for panels that place themselves on "the pointer's screen".

#include <optional>
#include <vector>

#include "BriskletCapture/Services/ScreenLocator.h"

namespace capture::test {

struct FakeScreenLocator : app::ScreenLocator {
    QPoint pointer;
    std::vector<app::ScreenArea> list;
    std::optional<app::ScreenArea> main;
    QPoint pointerPosition() const override { return pointer; }
    std::vector<app::ScreenArea> screens() const override { return list; }
    std::optional<app::ScreenArea> mainScreen() const override { return main; }
};

}  // namespace capture::test
