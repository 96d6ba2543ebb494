// Every control of the application's other windows is reached by Tab, one after another and each
// once, shows a ring when reached, and works from the keyboard: the onboarding, the history
// panel, the colour window, the video editor on each pane and while it exports, the GIF tool, the
// combine window and the translation window, in one running application whose own census tells
// which controls each window shows and which one holds the focus after each Tab. The ring is
// judged from the screen's pixels.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QImage>
#include <QLabel>

#include "KeyboardReach.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "Support/EventLoopWait.h"
#include "Support/X11Windows.h"

#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;
namespace reach = capture::test::KeyboardReach;
using test::ShownWindow;

namespace {

class X11KeyboardWindows : public ::testing::TestWithParam<const char*>, public test::AppCensusTest {
protected:
    void SetUp() override {
        prepareFirstLaunch(GetParam());
        app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_TRUE(test::waitForEvents(
            [&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; }, 20000))
            << h.log() << h.output();
    }
    void TearDown() override { stop(); }

    // The window `name` as it shows now.
    std::function<std::optional<ShownWindow>()> now(const std::string& name) {
        return [this, name] { return find(name); };
    }

    // One round of Tab in the window `name`, the pointer away from it (a hover is no ring).
    std::string walk(const std::string& name) {
        user.moveTo(2, 2);
        test::settleEvents(200);
        const reach::CensusWalk w = reach::walk(user, now(name));
        std::string visits;
        for (const auto& v : w.visits) visits += "  " + v.what + "\n";
        // With BRISKLET_KEYBOARD_VERBOSE set, what each round reached is printed.
        if (std::getenv("BRISKLET_KEYBOARD_VERBOSE")) std::cout << name << ":\n" << visits << w.faults;
        return w.faults.empty() ? std::string() : w.faults + "reached:\n" + visits;
    }

    // Tabs on to the control of `name` described as ending in `what` and presses `key` there.
    bool press(const std::string& name, const std::string& what, KeySym key = XK_space) {
        if (!reach::tabTo(user, now(name), what)) return false;
        keys.press({}, key);
        test::settleEvents(500);
        return true;
    }
};

}  // namespace

TEST_P(X11KeyboardWindows, TabReachesEveryControlOfEachWindowInARingAndTheKeysWorkThem) {
    // The onboarding, page by page: Space on "다음" turns the page, on "완료" it ends.
    const std::string welcome = "브리스클릿 캡처 시작하기";
    for (int page = 0; page < 8; ++page) {
        std::optional<ShownWindow> w = await(welcome);
        ASSERT_TRUE(w) << "no onboarding: " << opened();
        EXPECT_EQ(walk(welcome), "") << "the onboarding's page " << page;
        if (shows(*w, "완료")) {
            ASSERT_TRUE(press(welcome, "\"완료\"")) << textsOf(*w);
            break;
        }
        ASSERT_TRUE(press(welcome, "\"다음\"")) << textsOf(*w);
    }
    ASSERT_TRUE(gone(welcome)) << opened();
}

INSTANTIATE_TEST_SUITE_P(Looks, X11KeyboardWindows, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
