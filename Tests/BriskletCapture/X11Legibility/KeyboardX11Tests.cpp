// Every control of our windows is reached by Tab, one after another and each once, shows a ring
// when reached, and works from the keyboard: the real application on the private X server this
// folder runs on (started by its first file, before Qt connects), its windows' controls found in
// the same windows laid out in this process at the real ones' sizes.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include "KeyboardReach.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "CaptureCore/Editor/EditorTool.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/SettingsMirror.h"
#include "Support/X11RealEditor.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;
namespace reach = capture::test::KeyboardReach;

namespace {

class X11KeyboardEditor : public test::X11RealEditorTest {};

// The first switch among `controls`, or null.
QWidget* firstSwitch(const std::vector<QWidget*>& controls) {
    for (QWidget* c : controls)
        if (dynamic_cast<app::ToggleSwitch*>(c)) return c;
    return nullptr;
}

}  // namespace

// The editor's toolbar, option bar and bottom bar: Tab reaches each control once in a ring, and
// Space on a tool's button reached by Tab chooses that tool.
TEST_F(X11KeyboardEditor, TabReachesEveryControlOfTheEditorInARingAndSpaceChoosesATool) {
    ASSERT_NO_FATAL_FAILURE(openPicture(400, 260));
    const QRect onScreen(editor->x, editor->y, editor->width, editor->height);
    app::ImageEditorView& local = *mirror;
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    // The pointer away from the window: a hover is no ring.
    user.moveTo(onScreen.right() + 20, onScreen.bottom() + 20);
    ASSERT_FALSE(reach::scrolls(&local));
    const reach::Walk walk = reach::walk(user, &local, onScreen);
    EXPECT_EQ(reach::unreached(&local), "");
    EXPECT_EQ(walk.faults, "");

    const EditorTool chosen = EditorTool::rectangle;
    ASSERT_NE(local.model().tool(), chosen);
    ASSERT_TRUE(reach::tabOnTo(user, walk, local.toolbar()->toolButton(chosen)));
    user.press(XK_space);
    test::settleEvents(500);
    // The real window now shows that tool's option bar, as the layout here does: Tab walks it.
    local.model().setTool(chosen);
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    ASSERT_FALSE(reach::scrolls(&local));
    EXPECT_EQ(reach::unreached(&local), "");
    EXPECT_EQ(reach::walk(user, &local, onScreen).faults, "") << "the option bar of the " << EditorTools::title(chosen);
}

namespace {

class X11KeyboardSettings : public ::testing::Test {};

}  // namespace

TEST_F(X11KeyboardSettings, TabReachesEveryControlOfEachPaneInARingAndSpaceTurnsASwitch) {
    test::AppHome h(R"({"app.onboardingDone":true,"settings.lastPane":"general"})");
    test::X11User user(40);
    ::Display* d = user.display();
    test::Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_TRUE(test::waitForEvents([&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; },
                                    20000))
        << h.log() << h.output();
    // Started again without files, the application opens its settings.
    test::Process again({}, h.dir.path(), h.env, h.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << h.output();
    std::optional<test::FoundWindow> window;
    ASSERT_TRUE(test::waitForEvents(
        [&] { return bool(window = test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정")); }, 20000))
        << h.log();
    test::settleEvents(800);
    window = test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정");
    ASSERT_TRUE(window);
    const QRect onScreen(window->x, window->y, window->width, window->height);

    fs::copy_file(h.home + "/config/Brisklet Capture/defaults.json", h.file("mirror-defaults.json"),
                  fs::copy_options::overwrite_existing);
    test::SettingsMirror layout(h.file("mirror-defaults.json"), "general", onScreen.size());
    test::withSettingsMirror(layout, [&](app::CaptureSettingsView& view, QWidget& local) {
        const auto panes = view.visiblePaneButtons();
        ASSERT_GE(panes.size(), 10u);
        int walked = 0;
        for (const auto& [id, button] : panes) {
            // These panes show what only the running application knows (its update check, the
            // folder it may write, the keys the desktop holds), so the layout here differs.
            if (id == "general" || id == "after" || id == "shortcuts" || id == "permissions") continue;
            if (const char* only = std::getenv("BRISKLET_KEYBOARD_PANE"); only && id != only) continue;
            const QPoint at = onScreen.topLeft() + button->mapTo(&local, button->rect().center());
            user.moveTo(at.x(), at.y());
            user.button(true);
            user.button(false);
            button->click();
            test::settleEvents(700);
            for (int k = 0; k < 10; ++k) QApplication::processEvents();
            ASSERT_EQ(view.shownPane(), id);
            user.moveTo(onScreen.right() + 20, onScreen.bottom() + 20);
            test::settleEvents(300);
            EXPECT_EQ(reach::unreached(&local), "") << "the settings on " << id;
            // A pane taller than the window scrolls as Tab goes down it, and the layout here
            // no longer tells where each control shows: its stops are checked above only.
            const bool scrolls = reach::scrolls(&local);
            // The tray pane lists the menu's commands, which only the running application has:
            // here it is shorter than there.
            if (scrolls || id == "menubar") continue;
            ++walked;
            const reach::Walk walk = reach::walk(user, &local, onScreen);
            EXPECT_EQ(walk.faults, "") << "the settings on " << id;
            if (QWidget* toggle = firstSwitch(walk.shown))
                EXPECT_EQ(reach::keyTurns(user, walk, onScreen, toggle), "") << "the settings on " << id;
        }
        if (!std::getenv("BRISKLET_KEYBOARD_PANE")) EXPECT_GE(walked, 2) << "panes short enough to walk";
    });
}
