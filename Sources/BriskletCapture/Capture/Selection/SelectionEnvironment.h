#pragma once
// Everything a selection session reaches outside itself: the overlays, timers and the clock, the
// keyboard grab, the preferences, the displays and their grabs, the pointer, the clipboard, the
// window and element detection and the toolbar's panel. standard() wires the application's real
// services; tests fill it with fakes, and any entry left empty takes its standard service.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/SelectionDetector.h"
#include "BriskletCapture/Capture/Selection/SelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarHost.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/KeyboardGrab.h"

namespace capture::app {

class OverlayPool;

struct SelectionEnvironment {
    std::shared_ptr<SelectionOverlays> overlays;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<platform::KeyboardGrab> keyboard;
    // Read once, when the session is made.
    std::function<CapturePreferences()> loadPreferences;
    // The toolbar's size menu stores the ratio, the fixed size and the saved sizes through one
    // locked load-change-save of the stored preferences; returns the value saved.
    std::function<CapturePreferences(const std::function<void(CapturePreferences&)>& change)>
        updatePreferences;
    std::function<std::vector<ScreenSource::Display>()> displays;
    // Global points.
    std::function<Point()> pointer;
    // The displays' current pixels without the pointer. Throws with a description.
    std::function<std::vector<CaptureSlice>(const std::vector<ScreenSource::Display>&)> grabDisplays;
    // For colour picking: the displays frozen and kept by the window system, one per display;
    // empty when they cannot be (the session grabs them instead). Throws with a description.
    std::function<std::vector<ScreenSource::FrozenDisplay>(const std::vector<ScreenSource::Display>&)>
        freezeDisplays;
    // A display image whose longer side is at most the given pixels. Throws with a description.
    std::function<Image(const ScreenSource::Display&, int maxPixels)> preview;
    // Replaces the clipboard with plain text.
    std::function<void(const std::string&)> copyText;
    SelectionDetectorFactory detection;
    std::shared_ptr<SelectionToolbarHost> toolbar;  // may stay empty

    // The application's services over the shared overlay pool (or `pool`). Needs the Qt
    // application.
    static SelectionEnvironment standard(OverlayPool* pool = nullptr);
    // Fills every empty entry from standard().
    SelectionEnvironment completed() const;
};

}  // namespace capture::app
