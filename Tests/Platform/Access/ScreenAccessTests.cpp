#include <gtest/gtest.h>

#include "Platform/X11/X11ScreenAccessProbe.h"
#include "Support/PrivateBus.h"

using namespace capture;

TEST(ScreenAccess, DeniedWithTheReasonWhenNoX11DisplayCanBeRead) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* reasonPart;
    };
    const Case cases[] = {
        {nullptr, nullptr, "X11 디스플레이가 없어요"},
        {"", nullptr, "X11 디스플레이가 없어요"},
        {nullptr, "wayland-0", "Wayland"},
        // A display number no server listens on.
        {":4711", nullptr, ":4711에 연결할 수 없어요"},
        {":4711", "wayland-0", ":4711에 연결할 수 없어요"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv display("DISPLAY", c.display);
        test::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        platform::ScreenAccess access = platform::X11ScreenAccessProbe().check();
        EXPECT_FALSE(access.allowed) << c.reasonPart;
        EXPECT_NE(access.reason.find(c.reasonPart), std::string::npos) << access.reason;
    }
}
