#include "Platform/WindowSystem.h"

#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11PointerPresses.h"
#include "Platform/X11/X11ScreenAccessProbe.h"
#include "Platform/X11/X11ScreenService.h"
#include "Platform/X11/X11ScreenStream.h"
#include "Platform/X11/X11ScrollWheel.h"

namespace capture::platform::windowSystem {

std::shared_ptr<HotKeyBackend> hotKeys() {
    return std::make_shared<X11HotKeys>();
}

std::shared_ptr<KeyboardGrab> keyboardGrab() {
    return std::make_shared<X11KeyboardGrab>();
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

}  // namespace capture::platform::windowSystem
