#pragma once
// The desktop picture of the session, read from the desktop's own settings through GIO: GNOME's
// "org.gnome.desktop.background" ("picture-uri", or "picture-uri-dark" when the desktop prefers a
// dark look), Cinnamon's "org.cinnamon.desktop.background" and MATE's "org.mate.background"
// ("picture-filename", a path). A desktop without these settings has no picture.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Url.h"

namespace capture::platform {

class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    virtual std::optional<Url> pictureURL() = 0;
};

class GSettingsDesktopWallpaper : public DesktopWallpaper {
public:
    std::optional<Url> pictureURL() override;

    // One settings source: (schema, key) → its string, nothing when the schema is not installed.
    using Reader = std::function<std::optional<std::string>(const std::string& schema, const std::string& key)>;
    // The choice made from the settings, for `currentDesktop` (as in $XDG_CURRENT_DESKTOP): that
    // desktop's schema first, then the others. Only local files count.
    static std::optional<Url> pictureURL(std::string_view currentDesktop, const Reader& read);
};

}  // namespace capture::platform
