#pragma once
// The application's light or dark look, or the desktop's own.

#include <string_view>

namespace capture::app {

enum class AppearanceMode { system, light, dark };

namespace Appearance {

// "light" and "dark" choose that look; anything else (including "system") follows the desktop.
AppearanceMode mode(std::string_view preference);
// Sets the application palette; `system` restores the desktop theme's palette. Open windows
// restyle at once (Theme::tint and Theme::follow keep colours worked out from it current).
void apply(AppearanceMode mode);

}  // namespace Appearance
}  // namespace capture::app
