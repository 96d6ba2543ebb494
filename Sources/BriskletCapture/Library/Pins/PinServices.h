#pragma once
// What pinned windows need from the rest of the application, each replaceable so the controller
// and its windows run in tests without a desktop. The controller fills every null member with the
// real service when it is created (PinController::create), so a window never checks for null.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Capture/CaptureFolder.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Services/ScreenLocator.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

class FileRevealer;

struct PinServices {
    AppBus* bus = nullptr;                            // null: the shared bus
    std::shared_ptr<Scheduler> scheduler;             // the locked pin's 0.1 s timer; null: Qt's
    std::function<CapturePreferences()> preferences;  // null: the stored preferences
    std::shared_ptr<ScreenLocator> screens;           // null: the real screens
    std::function<bool()> selectionActive;            // null: ScreenSelection::active()
    std::function<bool()> reduceMotion;               // null: never
    platform::Pasteboard* pasteboard = nullptr;       // null: the general clipboard
    std::shared_ptr<FileRevealer> revealer;           // null: nothing is revealed
    // Where a pin's copy is saved; null: AppFolders::defaultCaptures(), never asked for.
    CaptureFolderSteps captureFolder;
    // Where that copy is written; null: the shared task pool. It answers through the main actor.
    std::shared_ptr<Executor> background;
    std::function<void(AppSound::Case)> play;         // null: AppSound::play
    // The picture of a file at its display scale; throws when it cannot be read.
    // Null: CaptureFiles::readImage at MediaFiles::scale.
    std::function<Image(const Url&)> readImage;
    // A pin appeared or went: window lists read before are stale. Null: ScreenSource::invalidate().
    std::function<void()> windowsChanged;
    // The window system. Null: the X11 implementations of PanelWindowHints.
    std::function<bool(QWidget*, bool)> setInputTransparent;
    std::function<std::optional<uint64_t>()> activeWindow;
    std::function<void(uint64_t)> activateWindow;
};

}  // namespace capture::app
