#include <gtest/gtest.h>

#include "Platform/X11/X11ScreenAccessProbe.h"
#include "Support/PrivateBus.h"

using namespace capture;

TEST(ScreenAccessX11, AllowedWhenTheRootCanBeRead) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    platform::ScreenAccess access = platform::X11ScreenAccessProbe().check();
    EXPECT_TRUE(access.allowed) << access.reason;
    EXPECT_TRUE(access.reason.empty());
    // A Wayland variable beside a working X11 display changes nothing: XWayland serves us.
    test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(platform::X11ScreenAccessProbe().check().allowed);
}
