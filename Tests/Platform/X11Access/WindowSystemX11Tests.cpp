// The window system's services as the application gets them (Platform/WindowSystem.h), on the
// session's X server: each one is made and answers, so a service left unwired or wired to a
// backend that cannot reach the display fails here rather than in a user's session.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/WindowSystem.h"

using namespace capture;
namespace windowSystem = capture::platform::windowSystem;

TEST(WindowSystemX11, EveryServiceIsMadeAndReachesTheDisplay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);

    auto access = windowSystem::screenAccess();
    ASSERT_TRUE(access);
    EXPECT_TRUE(access->check().allowed);

    auto screens = windowSystem::screenService();
    ASSERT_TRUE(screens);
    EXPECT_FALSE(screens->monitors().empty());
    EXPECT_TRUE(screens->pointer().has_value());

    auto wheel = windowSystem::scrollWheel();
    ASSERT_TRUE(wheel);
    EXPECT_TRUE(wheel->available()) << "the test server offers XTEST";

    auto presses = windowSystem::pointerPresses();
    ASSERT_TRUE(presses);
    EXPECT_TRUE(presses->start([](const std::vector<unsigned long>&) {}));
    EXPECT_TRUE(presses->watching());
    presses->stop();
    EXPECT_FALSE(presses->watching());

    auto monitor = windowSystem::inputMonitor();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->start({.buttons = true, .keys = false, .sampleInterval = 0}, {}));
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_FALSE(monitor->running());

    // A window that does not exist is followed to nothing, not to a stale rectangle.
    auto follower = windowSystem::windowFollower(0x7fffff);
    ASSERT_TRUE(follower);
    EXPECT_EQ(follower->window(), 0x7fffffu);
    EXPECT_FALSE(follower->currentPixels().has_value());

    EXPECT_TRUE(windowSystem::hotKeys());
    auto keyboard = windowSystem::keyboardGrab();
    ASSERT_TRUE(keyboard);
    EXPECT_FALSE(keyboard->grab(0)) << "no window, no grab";
    EXPECT_FALSE(keyboard->held());

    platform::ScreenStreamConfiguration area;
    area.pixels = Rect(0, 0, 64, 64);
    EXPECT_TRUE(windowSystem::screenStream(area));
}
