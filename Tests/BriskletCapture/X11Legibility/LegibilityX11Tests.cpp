// Every text readable and no control a block of one colour, in the real application on a private
// X server, in the light and in the dark look, with and without a compositing manager: the
// editor with the option bar of each of its tools, and the settings window on each of its panes.
// The screen's pixels come from the real windows; where each control and text stands comes from
// the same window laid out in this process at the real one's size.
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>

#include "Legibility.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Editor/EditorTool.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/SettingsMirror.h"
#include "Support/X11Compositor.h"
#include "Support/X11RealEditor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

struct Look {
    const char* appearance;
    bool compositor;
};

void PrintTo(const Look& look, std::ostream* out) {
    *out << look.appearance << (look.compositor ? ", composited" : ", opaque");
}

std::string lookName(const ::testing::TestParamInfo<Look>& info) {
    return std::string(info.param.appearance) + (info.param.compositor ? "Composited" : "Opaque");
}

// The stored defaults of a user past the onboarding who chose `appearance`.
std::string defaultsFor(const Look& look, const std::string& more = {}) {
    return std::string(R"({"app.onboardingDone":true,"settings.capture":{"$json":{"appearance":")") +
           look.appearance + R"("}})" + more + "}";
}

// A manager for the looks that want one, on the private server.
std::unique_ptr<test::X11Compositor> compositorFor(const Look& look) {
    if (!look.compositor) return nullptr;
    return std::make_unique<test::X11Compositor>(privateServer.server.display(), privateServer.server.name(),
                                                 std::vector<std::string>{"xcompmgr"});
}

// A colour swatch and the colour well are one colour by design.
bool swatch(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || !button->text().isEmpty()) return false;
    for (QWidget* at = w->parentWidget(); at; at = at->parentWidget())
        if (qobject_cast<app::ColorControl*>(at)) return true;
    return false;
}

// With BRISKLET_LEGIBILITY_DIR set, each grab is kept there to be looked at.
void keep(const QImage& frame, const std::string& what) {
    const char* folder = std::getenv("BRISKLET_LEGIBILITY_DIR");
    if (!folder) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string look = info && info->value_param() ? std::string(info->name()) : std::string();
    frame.save(QString::fromStdString(std::string(folder) + "/" + what + "-" +
                                      look.substr(look.rfind('/') + 1) + ".png"));
}

class X11LegibleEditor : public test::X11RealEditorTest, public ::testing::WithParamInterface<Look> {};

}  // namespace

TEST_P(X11LegibleEditor, EveryToolsOptionBarIsReadableAndNoControlIsOneColour) {
    const auto compositor = compositorFor(GetParam());
    std::ofstream(h.home + "/config/Brisklet Capture/defaults.json", std::ios::trunc) << defaultsFor(GetParam());
    ASSERT_NO_FATAL_FAILURE(openPicture(400, 260));
    ::Display* d = user.display();
    const QRect onScreen(editor->x, editor->y, editor->width, editor->height);
    app::ImageEditorView& local = *mirror;
    user.moveTo(editor->x + editor->width / 2, editor->y + editor->height / 2);
    for (int i = 0; i < 14; ++i) {
        const auto tool = EditorTool(i);
        user.press(XStringToKeysym(std::string(1, EditorTools::key(tool)).c_str()));
        test::settleEvents(500);
        local.model().setTool(tool);
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        const QImage frame = test::Legibility::grabScreen(d, onScreen);
        keep(frame, std::string("editor-") + std::string(1, EditorTools::key(tool)));
        EXPECT_EQ(test::Legibility::faults(&local, frame, swatch), "")
            << "the editor with the " << EditorTools::title(tool) << " tool";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, X11LegibleEditor,
                         ::testing::Values(Look{"light", false}, Look{"dark", false}, Look{"light", true},
                                           Look{"dark", true}),
                         lookName);

namespace {

class X11LegibleSettings : public ::testing::TestWithParam<Look> {};

}  // namespace

TEST_P(X11LegibleSettings, EveryPaneOfTheSettingsIsReadableAndNoControlIsOneColour) {
    const auto compositor = compositorFor(GetParam());
    test::AppHome h(defaultsFor(GetParam(), R"(,"settings.lastPane":"general")"));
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

    // The layout reads what the application read, so each pane shows the same rows.
    fs::copy_file(h.home + "/config/Brisklet Capture/defaults.json", h.file("mirror-defaults.json"),
                  fs::copy_options::overwrite_existing);
    test::SettingsMirror layout(h.file("mirror-defaults.json"), "general", onScreen.size());
    test::withSettingsMirror(layout, [&](app::CaptureSettingsView& view, QWidget& local) {
        const auto panes = view.visiblePaneButtons();
        ASSERT_GE(panes.size(), 10u);
        for (const auto& [id, button] : panes) {
            // These panes show what only the running application knows (its update check, the
            // folder it may write, the keys the desktop holds), so the layout here differs.
            if (id == "general" || id == "after" || id == "shortcuts" || id == "permissions") continue;
            const QPoint at = onScreen.topLeft() + button->mapTo(&local, button->rect().center());
            user.moveTo(at.x(), at.y());
            user.button(true);
            user.button(false);
            button->click();
            test::settleEvents(700);
            for (int k = 0; k < 10; ++k) QApplication::processEvents();
            ASSERT_EQ(view.shownPane(), id);
            // The pointer rests on the sidebar's button: its hover is no part of the pane's look.
            user.moveTo(onScreen.right() - 4, onScreen.bottom() - 4);
            test::settleEvents(300);
            const QImage frame = test::Legibility::grabScreen(d, onScreen);
            keep(frame, "settings-" + id);
            EXPECT_EQ(test::Legibility::faults(&local, frame), "") << "the settings on " << id;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Looks, X11LegibleSettings,
                         ::testing::Values(Look{"light", false}, Look{"dark", false}, Look{"light", true},
                                           Look{"dark", true}),
                         lookName);
