#include "CaptureCore/Editor/ColorFavorites.h"

#include <cmath>

namespace capture::ColorFavorites {

const std::array<RGBA, 8> quickDefaults{
    RGBA::red,    RGBA(1, 0.58, 0.1, 1), RGBA::yellow, RGBA(0.2, 0.75, 0.35, 1), RGBA(0.2, 0.55, 1, 1),
    RGBA::accent, RGBA::white,           RGBA::black,
};

bool nearEqual(const RGBA& a, const RGBA& b) {
    return std::abs(a.r - b.r) < 0.04 && std::abs(a.g - b.g) < 0.04 && std::abs(a.b - b.b) < 0.04;
}

std::vector<RGBA> swatches(const std::vector<RGBA>& favorites) {
    if (!favorites.empty()) return favorites;
    return {quickDefaults.begin(), quickDefaults.end()};
}

std::vector<RGBA> pinned(const std::vector<RGBA>& shown, const RGBA& color) {
    std::vector<RGBA> out{color.withAlpha(1)};
    for (const RGBA& c : shown)
        if (!nearEqual(c, color)) out.push_back(c);
    if (out.size() > kLimit) out.resize(kLimit);
    return out;
}

RGBA chosen(const RGBA& current, const RGBA& swatch) { return swatch.withAlpha(swatch.a < 0.99 ? swatch.a : current.a); }

std::vector<RGBA> pin(const SettingsBox<EditorPreferences>& box, const RGBA& color) {
    std::vector<RGBA> list;
    box.update([&](EditorPreferences& p) {
        list = pinned(swatches(p.favoriteColors), color);
        p.favoriteColors = list;
    });
    return list;
}

void reset(const SettingsBox<EditorPreferences>& box) {
    box.update([](EditorPreferences& p) { p.favoriteColors.clear(); });
}

}  // namespace capture::ColorFavorites
