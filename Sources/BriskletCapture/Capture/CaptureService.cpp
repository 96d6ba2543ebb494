#include "BriskletCapture/Capture/CaptureService.h"

#include <array>
#include <utility>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

constexpr std::array<std::pair<CaptureMode, std::string_view>, 14> kNames{{
    {CaptureMode::area, "area"},
    {CaptureMode::window, "window"},
    {CaptureMode::screen, "screen"},
    {CaptureMode::previous, "previous"},
    {CaptureMode::activeWindow, "activeWindow"},
    {CaptureMode::frozen, "frozen"},
    {CaptureMode::timerArea, "timerArea"},
    {CaptureMode::timerScreen, "timerScreen"},
    {CaptureMode::editor, "editor"},
    {CaptureMode::markup, "markup"},
    {CaptureMode::ocr, "ocr"},
    {CaptureMode::translate, "translate"},
    {CaptureMode::cutout, "cutout"},
    {CaptureMode::toolbar, "toolbar"},
}};

}  // namespace

std::string_view CaptureService::name(CaptureMode mode) {
    for (const auto& [value, text] : kNames)
        if (value == mode) return text;
    return "area";
}

std::optional<CaptureMode> CaptureService::mode(std::string_view name) {
    for (const auto& [value, text] : kNames)
        if (text == name) return value;
    return std::nullopt;
}

void CaptureService::start(std::string_view modeName) {
    if (std::optional<CaptureMode> value = mode(modeName)) {
        start(*value);
        return;
    }
    logEvent("capture", "unknown capture mode " + std::string(modeName), Diagnostics::Level::warning);
}

}  // namespace capture::app
