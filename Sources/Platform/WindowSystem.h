#pragma once
// Platform: the window system's interfaces the application uses, and the one place making them.
// The window system's services, made in one place. The application asks here for a
// hot-key backend, a keyboard grab, a screen service and so on, and never names a backend; this
// build has one, X11 (X11/X11WindowSystem.cpp), and a second would be a folder beside X11/ whose
// services these functions hand out once it is chosen at start-up. Tests pass fakes of the same
// interfaces instead. Thread: main, like the services they make.
//
//   auto keyboard = platform::windowSystem::keyboardGrab();

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/HotKeyBackend.h"
#include "Platform/InputMonitor.h"
#include "Platform/KeyboardGrab.h"
#include "Platform/PointerCatcher.h"
#include "Platform/PointerPresses.h"
#include "Platform/ScreenAccess.h"
#include "Platform/ScreenService.h"
#include "Platform/ScreenStream.h"
#include "Platform/ScrollWheel.h"
#include "Platform/WindowFollower.h"

class QWidget;

namespace capture::platform::windowSystem {

// System-wide hot keys on the session's display.
std::shared_ptr<HotKeyBackend> hotKeys();
// The whole display's buttons, keys and pointer during a recording; `display` empty: the session's.
std::unique_ptr<InputMonitor> inputMonitor(const std::string& display = {});
// The keyboard grab of our own selection windows.
std::shared_ptr<KeyboardGrab> keyboardGrab();
// Takes the pointer where the shown top-level `over` draws nothing and hands it to `handler`.
std::unique_ptr<PointerCatcher> pointerCatcher(QWidget* over, PointerCatcher::Handler handler);
// Button presses anywhere on the display, without grabbing the pointer.
std::shared_ptr<PointerPresses> pointerPresses();
// Whether this process can read the screen.
std::shared_ptr<ScreenAccessProbe> screenAccess();
// The displays, the windows and their pixels, on a connection of the service's own.
std::shared_ptr<ScreenService> screenService();
// A live picture of one area or window for a recording.
std::unique_ptr<ScreenStream> screenStream(const ScreenStreamConfiguration& configuration);
// Wheel notches posted as the user's own, for automatic scrolling.
std::shared_ptr<ScrollWheel> scrollWheel();
// Where the top-level window `window` is now.
std::shared_ptr<WindowFollower> windowFollower(uint32_t window);

}  // namespace capture::platform::windowSystem
