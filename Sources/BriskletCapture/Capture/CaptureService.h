#pragma once
// What the application shell needs of the capture controller. The delegate creates it on first
// use and fills its callbacks; until then they answer "no".

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class CaptureService {
public:
    // The kinds of still capture, in the controller's order.
    enum class Mode {
        area,
        window,
        screen,
        previous,
        activeWindow,
        frozen,
        timerArea,
        timerScreen,
        editor,
        markup,
        ocr,
        translate,
        cutout,
        toolbar
    };
    // The mode of its name in the command table ("area", "activeWindow", …); none for another name.
    static std::optional<Mode> mode(std::string_view name);

    virtual ~CaptureService() = default;

    // Starts a still capture; ignored while one runs, asks for screen access when it is missing.
    virtual void start(Mode mode) = 0;
    // Takes a screenshot of a global rectangle and publishes it like any other capture.
    virtual void shoot(const Rect& rect) = 0;

    // Whether an upload target is set up; asked before the toolbar offers upload.
    std::function<bool()> canUpload = [] { return false; };
    // Hands a region to the recording engine (as a GIF when asked); false when it did not take it.
    std::function<bool(const Rect& region, bool gif)> startRecordingRegion;
    // Starts a scrolling capture of a region; false when it did not start.
    std::function<bool(const Rect& region)> startScrollRegion;
};

inline std::optional<CaptureService::Mode> CaptureService::mode(std::string_view name) {
    static constexpr std::pair<std::string_view, Mode> names[] = {
        {"area", Mode::area},
        {"window", Mode::window},
        {"screen", Mode::screen},
        {"previous", Mode::previous},
        {"activeWindow", Mode::activeWindow},
        {"frozen", Mode::frozen},
        {"timerArea", Mode::timerArea},
        {"timerScreen", Mode::timerScreen},
        {"editor", Mode::editor},
        {"markup", Mode::markup},
        {"ocr", Mode::ocr},
        {"translate", Mode::translate},
        {"cutout", Mode::cutout},
        {"toolbar", Mode::toolbar},
    };
    for (const auto& [text, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace capture::app
