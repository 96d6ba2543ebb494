#pragma once
// Whether the desktop asks applications to reduce motion: the one place that reads it. GNOME and
// the desktops built on its settings keep it in GSettings (org.gnome.desktop.interface
// enable-animations, false: reduce); KDE keeps an animation speed in kdeglobals ([KDE]
// AnimationDurationFactor, 0: no animations). A desktop with neither setting reads false.
// Thread: any; each call reads the setting afresh, so a change applies at once.

#include <optional>
#include <string>
#include <string_view>

namespace capture::platform {

namespace ReduceMotion {

// The desktop's answer now, for the desktop named by $XDG_CURRENT_DESKTOP.
bool current();

// What the desktop's settings say: KDE (a "KDE" entry in `currentDesktop`, a ":"-separated list)
// reads its factor, any other desktop its GSettings key; a setting that is absent says nothing.
bool decide(std::string_view currentDesktop, std::optional<bool> gnomeEnableAnimations,
            std::optional<double> kdeAnimationFactor);

// AnimationDurationFactor of the [KDE] group of a kdeglobals text; none when absent or not a
// number.
std::optional<double> kdeAnimationFactor(std::string_view kdeglobals);
// The factor of the user's kdeglobals ($XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS).
std::optional<double> storedKdeAnimationFactor();
// org.gnome.desktop.interface enable-animations; none when the schema is not installed.
std::optional<bool> gnomeEnableAnimations();

}  // namespace ReduceMotion

}  // namespace capture::platform
