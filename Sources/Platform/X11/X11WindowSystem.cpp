#include "Platform/WindowSystem.h"

#include <utility>

#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11InputMonitor.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11PointerCatcher.h"
#include "Platform/X11/X11PointerPresses.h"
#include "Platform/X11/X11ScreenAccessProbe.h"
#include "Platform/X11/X11ScreenService.h"
#include "Platform/X11/X11ScreenStream.h"
#include "Platform/X11/X11ScrollWheel.h"
#include "Platform/X11/X11WindowFollower.h"

namespace capture::platform::windowSystem {

std::shared_ptr<HotKeyBackend> hotKeys() {
    return std::make_shared<X11HotKeys>();
}

std::unique_ptr<InputMonitor> inputMonitor(const std::string& display) {
    return std::make_unique<X11InputMonitor>(display);
}

std::shared_ptr<KeyboardGrab> keyboardGrab() {
    return std::make_shared<X11KeyboardGrab>();
}

std::unique_ptr<PointerCatcher> pointerCatcher(QWidget* over, PointerCatcher::Handler handler) {
    return std::make_unique<X11PointerCatcher>(over, std::move(handler));
}

std::shared_ptr<PointerPresses> pointerPresses() {
    return std::make_shared<X11PointerPresses>();
}

std::shared_ptr<ScreenAccessProbe> screenAccess() {
    return std::make_shared<X11ScreenAccessProbe>();
}

std::shared_ptr<ScreenService> screenService() {
    return std::make_shared<X11ScreenService>();
}

std::unique_ptr<ScreenStream> screenStream(const ScreenStreamConfiguration& configuration) {
    return std::make_unique<X11ScreenStream>(configuration);
}

std::shared_ptr<ScrollWheel> scrollWheel() {
    return std::make_shared<X11ScrollWheel>();
}

std::shared_ptr<WindowFollower> windowFollower(uint32_t window) {
    return std::make_shared<X11WindowFollower>(window);
}

}  // namespace capture::platform::windowSystem
