#pragma once
// What the application shell needs of the capture controller. The delegate creates it on first
// use and fills its callbacks; until then they answer "no".

#include <functional>
#include <optional>
#include <string_view>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

// Every kind of still capture, in the order the command table and the settings list them.
enum class CaptureMode {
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

class CaptureService {
public:
    using Mode = CaptureMode;

    virtual ~CaptureService() = default;

    // The name a command row uses for a mode ("area", "timerScreen", …) and back.
    static std::string_view name(CaptureMode mode);
    static std::optional<CaptureMode> mode(std::string_view name);

    // Starts a capture; returns at once. Does nothing while another capture, selection or
    // countdown is running, or without screen access (then access is asked for).
    virtual void start(CaptureMode mode) = 0;
    // The same by the mode's name; an unknown name does nothing.
    void start(std::string_view modeName);
    // Whether the tool the mode ends in is there (text recognition, subject cut-out, translation,
    // the selection toolbar's actions). A mode that is not is refused before anything is shown.
    virtual bool available(CaptureMode) const { return true; }
    // Takes a screenshot of a global rectangle and publishes it like any other capture.
    virtual void shoot(const Rect& rect) = 0;
    // True when the screen may be captured now; otherwise asks for access, opens the permissions
    // pane and answers false.
    virtual bool ensurePermission() = 0;
    // A still capture is being prepared or taken, a selection or on-screen markup is open, or a
    // countdown runs: a recording does not start meanwhile.
    virtual bool busy() const { return false; }
    // Lets the user pick a rectangle (with whole displays and windows to pick from for a
    // recording); the completion runs once, with nothing when busy or cancelled.
    virtual void chooseRegion(bool forRecording, std::function<void(std::optional<Rect>)> completion) = 0;

    // Whether an upload target is set up; asked before the toolbar offers upload.
    std::function<bool()> canUpload = [] { return false; };
    // Hands a region to the recording engine (as a GIF when asked); false when it did not take it.
    // Unset while recording is not built: the toolbar then offers no recording buttons.
    std::function<bool(const Rect& region, bool gif)> startRecordingRegion;
    // Starts a scrolling capture of a region; false when it did not start. Unset while scrolling
    // capture is not built: the toolbar then offers no scrolling button.
    std::function<bool(const Rect& region)> startScrollRegion;
};

}  // namespace capture::app
