// Every text readable and no control a block of one colour, in the real application on a private
// X server, in the light and in the dark look, with and without a compositing manager: the
// editor with the option bar of each of its tools, the settings window on each of its panes, and
// every other window and panel in one application per look. The screen's pixels come from the
// real windows; where each control and text stands comes from the same window laid out in this
// process at the real one's size, or from the running application's own census.
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AppCensus.h"
#include "Legibility.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/EditorTool.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "CaptureCore/Shared/Url.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/SettingsMirror.h"
#include "Support/X11Compositor.h"
#include "Support/X11Keyboard.h"
#include "Support/X11RealEditor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/keysym.h>
#include <csignal>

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
        EXPECT_EQ(test::Legibility::faults(&local, frame), "")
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

namespace {

using test::census;
using test::ShownWindow;

// One application per look, and each of its windows opened in turn, judged on the screen.
class X11LegibleWindows : public ::testing::TestWithParam<Look>, public test::AppCensusTest {
protected:
    void SetUp() override {
        compositor = compositorFor(GetParam());
        prepareFirstLaunch(GetParam().appearance);
        app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_TRUE(test::waitForEvents(
            [&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; }, 20000))
            << h.log() << h.output();
    }

    // The faults of `window` as the screen shows it now, kept as `what` when asked. The pointer
    // rests away from the window (a hover is no part of its look) unless `hovered`.
    std::string judge(const ShownWindow& window, const std::string& what, bool hovered = false) {
        if (!hovered) {
            user.moveTo(2, 2);
            test::settleEvents(300);
        }
        const QImage frame = test::Legibility::grabScreen(user.display(), window.frame);
        keep(frame, what);
        return test::Legibility::faults(window.entries, frame);
    }

    void TearDown() override { stop(); }

    std::unique_ptr<test::X11Compositor> compositor;
};

}  // namespace

TEST_P(X11LegibleWindows, EveryWindowAndPanelIsReadableAndNoControlIsOneColour) {
    // The onboarding, page by page, to its end.
    const std::string welcome = "브리스클릿 캡처 시작하기";
    for (int page = 0; page < 8; ++page) {
        std::optional<ShownWindow> w = await(welcome);
        ASSERT_TRUE(w) << "no onboarding: " << opened();
        EXPECT_EQ(judge(*w, "onboarding-" + std::to_string(page)), "") << "the onboarding's page " << page;
        if (click(*w, "완료")) break;
        ASSERT_TRUE(click(*w, "다음")) << textsOf(*w);
    }
    ASSERT_TRUE(gone(welcome)) << opened();

    // The settings, pane by pane: started again without files, the application opens them.
    {
        test::Process again({}, h.dir.path(), h.env, h.file("again.txt"));
        EXPECT_EQ(again.wait(), 0) << h.output();
        const std::string title = "브리스클릿 캡처 설정";
        std::optional<ShownWindow> w = await(title);
        ASSERT_TRUE(w) << opened();
        for (const char* pane :
             {"일반", "트레이", "단축키", "권한", "캡처", "캡처 후", "카드", "편집기", "녹화", "글자 인식", "기록", "저장소"}) {
            ASSERT_TRUE(click(*w, pane)) << textsOf(*w);
            w = await(title);
            ASSERT_TRUE(w);
            EXPECT_EQ(judge(*w, std::string("settings-") + pane), "") << "the settings on " << pane;
        }
        keys.press({XK_Control_L}, XK_w);
        ASSERT_TRUE(gone(title));
    }

    // The history panel, with one capture in it, and that capture's card.
    keys.press({XK_Control_L, XK_Shift_L}, XK_3);
    {
        std::optional<ShownWindow> w = await("CardPanel");
        ASSERT_TRUE(w) << opened() << h.log();
        EXPECT_EQ(judge(*w, "card"), "") << "the card";
        // Over the card, Ctrl+P pins it; the keys are armed once the pointer's arrival reached
        // the application.
        const auto* copy = saying(*w, "복사");
        ASSERT_TRUE(copy) << textsOf(*w);
        const QPoint over = w->frame.topLeft() + copy->whole.center() - QPoint(0, 60);
        user.moveTo(over.x() - 30, over.y());
        user.moveTo(over.x(), over.y());
        std::optional<ShownWindow> pin;
        for (int attempt = 0; attempt < 10 && !pin; ++attempt) {
            keys.press({XK_Control_L}, XK_p);
            test::settleEvents(600);
            for (ShownWindow& shown : census(h.file("census.json")))
                if (shown.title == "고정된 캡처") pin = shown;
        }
        ASSERT_TRUE(pin) << opened();
        // The pin shows its controls under the pointer.
        const QPoint centre = pin->frame.center();
        user.moveTo(centre.x() - 30, centre.y());
        user.moveTo(centre.x(), centre.y());
        pin = await("고정된 캡처");
        ASSERT_TRUE(pin) << opened();
        EXPECT_EQ(judge(*pin, "pin", true), "") << "the pin";
        // Esc closes the pin once a click gave it the keyboard.
        click(centre);
        for (int attempt = 0; attempt < 10 && pin; ++attempt) {
            keys.press({}, XK_Escape);
            test::settleEvents(400);
            pin.reset();
            for (ShownWindow& shown : census(h.file("census.json")))
                if (shown.title == "고정된 캡처") pin = shown;
        }
        ASSERT_FALSE(pin) << "the pin stays";
    }
    keys.press({XK_Super_L, XK_Alt_L}, XK_h);
    {
        std::optional<ShownWindow> w = await("캡처 기록");
        ASSERT_TRUE(w) << opened();
        EXPECT_EQ(judge(*w, "history"), "") << "the history panel";
        std::cout << "HISTORY\n" << textsOf(*w);
    }
    keys.press({XK_Super_L, XK_Alt_L}, XK_h);
    ASSERT_TRUE(gone("캡처 기록"));

    // The colour of a point of the screen.
    keys.press({XK_Super_L, XK_Alt_L}, XK_c);
    test::settleEvents(1500);
    click(QPoint(300, 300));
    {
        std::optional<ShownWindow> w = await("화면 색상");
        ASSERT_TRUE(w) << opened();
        EXPECT_EQ(judge(*w, "colour"), "") << "the colour window";
        std::cout << "COLOUR\n" << textsOf(*w);
    }
    keys.press({XK_Control_L}, XK_w);
    ASSERT_TRUE(gone("화면 색상")) << opened();

    // The recording's preparation toolbar, its countdown and its bar.
    keys.press({XK_Control_L, XK_Shift_L}, XK_5);
    {
        std::optional<ShownWindow> w = await("Brisklet Capture recording", "녹화");
        ASSERT_TRUE(w) << opened();
        EXPECT_EQ(judge(*w, "recording-toolbar"), "") << "the recording toolbar";
        ASSERT_TRUE(click(*w, "녹화")) << textsOf(*w);
    }
    {
        std::optional<ShownWindow> w = await("Brisklet Capture recording", "Esc 취소", 200);
        ASSERT_TRUE(w) << opened();
        EXPECT_EQ(judge(*w, "recording-countdown"), "") << "the countdown";
    }
    {
        std::optional<ShownWindow> w = await("Brisklet Capture recording", "00:00", 700);
        ASSERT_TRUE(w) << opened();
        // The bar fades in over the countdown's last moment: judged once it has come.
        std::string faults = judge(*w, "recording-bar");
        for (int i = 0; i < 6 && !faults.empty(); ++i) {
            test::settleEvents(500);
            faults = judge(*w, "recording-bar");
        }
        EXPECT_EQ(faults, "") << "the recording bar";
    }
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    ASSERT_TRUE(gone("Brisklet Capture recording")) << opened();

    // The translation of a page of English, captured by a drag across it.
    {
        ASSERT_TRUE(translatePage()) << opened() << h.log();
        // Judged over the screen as it is without the page.
        std::optional<ShownWindow> translation = await("캡처 번역", {}, 300);
        ASSERT_TRUE(translation) << opened();
        EXPECT_EQ(judge(*translation, "translation"), "") << "the translation window";
        keys.press({XK_Control_L}, XK_w);
        EXPECT_TRUE(gone("캡처 번역")) << opened();
    }

    // The video editor, pane by pane.
    if (std::system("ffmpeg -version >/dev/null 2>&1") == 0) {
        const std::string movie = h.file("Clip.mp4");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x180:r=10 -f lavfi -i "
                               "sine=f=440:r=48000 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                               movie + "'")
                                  .c_str()),
                  0);
        test::Process again({movie}, h.dir.path(), h.env, h.file("again-movie.txt"));
        EXPECT_EQ(again.wait(), 0) << h.output();
        std::optional<ShownWindow> w = await("Clip.mp4");
        ASSERT_TRUE(w) << opened();
        for (const char* pane : {"내보내기", "소리", "확대·배경·자막"}) {
            ASSERT_TRUE(click(*w, pane)) << textsOf(*w);
            w = await("Clip.mp4");
            ASSERT_TRUE(w);
            EXPECT_EQ(judge(*w, std::string("video-") + pane), "") << "the video editor on " << pane;
        }

        // The GIF tool, which a GIF file opens in.
        const std::string gif = h.file("Clip.gif");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + movie + "' -vf fps=5 '" + gif + "'").c_str()), 0);
        test::Process gifs({gif}, h.dir.path(), h.env, h.file("again-gif.txt"));
        EXPECT_EQ(gifs.wait(), 0) << h.output();
        std::optional<ShownWindow> tool = await("Clip.gif");
        ASSERT_TRUE(tool) << opened();
        EXPECT_EQ(judge(*tool, "gif"), "") << "the GIF tool";
    }

    // The file dialog, and the combine window of the two pictures chosen in it.
    keys.press({XK_Super_L, XK_Alt_L}, XK_j);
    {
        std::optional<ShownWindow> dialog = await("QFileDialog", {}, 1500);
        ASSERT_TRUE(dialog) << opened() << h.log();
        EXPECT_EQ(judge(*dialog, "file-dialog"), "") << "the file dialog";
        test::typeText(keys, "\"a.png\" \"b.png\"");
        keys.press({}, XK_Return);
        std::optional<ShownWindow> combine = await("이미지 합치기");
        ASSERT_TRUE(combine) << opened() << h.log();
        EXPECT_EQ(judge(*combine, "combine"), "") << "the combine window";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, X11LegibleWindows,
                         ::testing::Values(Look{"light", false}, Look{"dark", false}, Look{"light", true},
                                           Look{"dark", true}),
                         lookName);
