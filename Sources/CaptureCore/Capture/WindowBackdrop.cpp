#include "CaptureCore/Capture/WindowBackdrop.h"

namespace capture {

std::string_view WindowBackdrop::rawValue(Style style) {
    switch (style) {
        case Style::transparent:
            return "transparent";
        case Style::solid:
            return "solid";
        case Style::gradient:
            return "gradient";
        case Style::wallpaper:
            return "wallpaper";
    }
    return "transparent";
}

std::optional<WindowBackdrop::Style> WindowBackdrop::styleFromRaw(std::string_view raw) {
    for (Style s : allStyles)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

void to_json(Json& j, const WindowBackdrop& b) {
    j = Json::object();
    j["style"] = std::string(WindowBackdrop::rawValue(b.style));
    j["padding"] = coding::encodeDouble(b.padding);
    j["cornerRadius"] = coding::encodeDouble(b.cornerRadius);
    j["red"] = coding::encodeDouble(b.red);
    j["green"] = coding::encodeDouble(b.green);
    j["blue"] = coding::encodeDouble(b.blue);
    j["gradientIndex"] = b.gradientIndex;
}

void from_json(const Json& j, WindowBackdrop& b) {
    coding::requireObject(j);
    const WindowBackdrop d;
    b.style = d.style;
    if (auto it = j.find("style"); it != j.end() && it->is_string())
        b.style = WindowBackdrop::styleFromRaw(it->get<std::string>()).value_or(d.style);
    b.padding = coding::lenient<double>(j, "padding", d.padding);
    b.cornerRadius = coding::lenient<double>(j, "cornerRadius", d.cornerRadius);
    b.red = coding::lenient<double>(j, "red", d.red);
    b.green = coding::lenient<double>(j, "green", d.green);
    b.blue = coding::lenient<double>(j, "blue", d.blue);
    b.gradientIndex = coding::lenient<int64_t>(j, "gradientIndex", d.gradientIndex);
}

}  // namespace capture
