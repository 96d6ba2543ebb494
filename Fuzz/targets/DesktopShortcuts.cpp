// The desktop's shortcut files and key names: a kglobalshortcutsrc text, GTK accelerators and Qt
// key sequences, and xfce4-screenshooter command lines, all read from the user's configuration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Shortcuts/DesktopShortcuts.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capture;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<DesktopShortcuts::Binding> bindings = DesktopShortcuts::kdeBindings(text);
    DesktopShortcuts::parseGtkAccelerator(text);
    DesktopShortcuts::parseQtShortcut(text);
    // Split once: the first line an accelerator, the rest a command line.
    const size_t newline = text.find('\n');
    std::vector<DesktopShortcuts::CommandShortcut> commands{
        {std::string(text.substr(0, newline)),
         newline == std::string_view::npos ? std::string() : std::string(text.substr(newline + 1))}};
    for (const auto& b : DesktopShortcuts::xfceBindings(commands)) bindings.push_back(b);
    SystemShortcuts::screenshotKeys(DesktopShortcuts::symbolicHotKeys(bindings));
    return 0;
}
