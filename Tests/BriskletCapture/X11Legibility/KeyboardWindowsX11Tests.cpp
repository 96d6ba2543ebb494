// Every control of the application's other windows is reached by Tab, one after another and each
// once, shows a ring when reached, and works from the keyboard: the onboarding, the history
// panel, the colour window, the video editor on each pane and while it exports, the GIF tool, the
// combine window and the translation window, in one running application whose own census tells
// which controls each window shows and which one holds the focus after each Tab. The ring is
// judged from the screen's pixels.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QElapsedTimer>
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

// A round of Tab in the window, its faults told once.
#define EXPECT_WALKS(name) \
    if (const std::string faults = walk(name); !faults.empty()) ADD_FAILURE() << faults

namespace {

class X11KeyboardWindows : public ::testing::TestWithParam<const char*>, public test::AppCensusTest {
protected:
    void SetUp() override {
        clock.start();
        prepareFirstLaunch(GetParam());
        app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env,
                                              h.file("app.txt"));
        ASSERT_TRUE(test::waitForEvents(
            [&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; }, 20000))
            << h.log() << h.output();
    }
    void TearDown() override { stop(); }

    QElapsedTimer clock;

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
        if (std::getenv("BRISKLET_KEYBOARD_VERBOSE"))
            std::cout << name << " (" << clock.elapsed() << " ms):\n" << visits << w.faults;
        return w.faults.empty() ? std::string() : w.faults + "reached:\n" + visits;
    }

    // Tabs on to the control of `name` described as ending in `what` and presses `key` there.
    bool press(const std::string& name, const std::string& what, KeySym key = XK_space) {
        if (!reach::tabTo(user, now(name), what)) return false;
        keys.press({}, key);
        test::settleEvents(300);
        return true;
    }
};

}  // namespace

TEST_P(X11KeyboardWindows, TabReachesEveryControlOfEachWindowInARingAndTheKeysWorkThem) {
    // The onboarding, page by page: Space on "다음" turns the page, on "완료" it ends.
    const std::string welcome = "브리스클릿 캡처 시작하기";
    for (int page = 0; page < 8; ++page) {
        std::optional<ShownWindow> w = await(welcome, {}, 500);
        ASSERT_TRUE(w) << "no onboarding: " << opened();
        EXPECT_WALKS(welcome) << "the onboarding's page " << page;
        if (shows(*w, "완료")) {
            ASSERT_TRUE(press(welcome, "\"완료\"")) << textsOf(*w);
            break;
        }
        ASSERT_TRUE(press(welcome, "\"다음\"")) << textsOf(*w);
    }
    ASSERT_TRUE(gone(welcome)) << opened();

    // Two captures of the screen, each with its card, and the history panel that lists them.
    for (int i = 0; i < 2; ++i) {
        keys.press({XK_Control_L, XK_Shift_L}, XK_3);
        ASSERT_TRUE(await("CardPanel", {}, 100)) << opened() << h.log();
    }
    keys.press({XK_Super_L, XK_Alt_L}, XK_h);
    {
        const std::string history = "캡처 기록";
        std::optional<ShownWindow> w = await(history);
        ASSERT_TRUE(w) << opened();
        EXPECT_WALKS(history) << "the history panel";
        // Space on "전체 보기" opens the grid with its search field and time filters.
        ASSERT_TRUE(press(history, "\"전체 보기\"")) << textsOf(*w);
        w = await(history, "간단히 보기");
        ASSERT_TRUE(w) << textsOf(*find(history));
        EXPECT_WALKS(history) << "the history panel's grid";
        // Tab to the cards: the first is focused; the arrow moves on to the second, and Return opens
        // it in the editor.
        ASSERT_TRUE(reach::tabTo(user, now(history), "QScrollArea \"\""));
        test::settleEvents(300);
        const QImage first = test::Legibility::grabScreen(user.display(), w->frame);
        keys.press({}, XK_Right);
        test::settleEvents(400);
        EXPECT_GE(reach::changed(first, test::Legibility::grabScreen(user.display(), w->frame), first.rect()),
                  reach::kRingPixels)
            << "the arrow shows no other card";
        keys.press({}, XK_Return);
        std::optional<ShownWindow> editor;
        ASSERT_TRUE(test::waitForEvents(
            [&] {
                for (ShownWindow& shown : windows())
                    if (shown.title.ends_with(".png")) return bool(editor = shown);
                return false;
            },
            8000))
            << "Return opened no editor: " << opened();
        EXPECT_TRUE(gone(history)) << "the panel stays after Return";
        keys.press({XK_Control_L}, XK_w);
        test::settleEvents(800);
        // Esc closes the panel.
        keys.press({XK_Super_L, XK_Alt_L}, XK_h);
        ASSERT_TRUE(await(history, {}, 300)) << opened();
        keys.press({}, XK_Escape);
        EXPECT_TRUE(gone(history)) << "Esc leaves the history panel open";
    }

    // The colour of a point of the screen.
    keys.press({XK_Super_L, XK_Alt_L}, XK_c);
    test::settleEvents(1500);
    click(QPoint(300, 300));
    {
        const std::string colour = "화면 색상";
        ASSERT_TRUE(await(colour)) << opened();
        EXPECT_WALKS(colour) << "the colour window";
        // Space on a "복사" copies that form of the colour, and the button says so.
        ASSERT_TRUE(press(colour, "QPushButton \"복사\""));
        EXPECT_TRUE(await(colour, "복사됨", 100)) << textsOf(*find(colour));
        keys.press({XK_Control_L}, XK_w);
        EXPECT_TRUE(gone(colour)) << opened();
    }

    // The video editor, pane by pane, and the GIF tool.
    if (std::system("ffmpeg -version >/dev/null 2>&1") == 0) {
        const std::string movie = h.file("Clip.mp4");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i "
                               "sine=f=440:r=48000 -t 20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                               "-c:a aac -shortest '" +
                               movie + "'")
                                  .c_str()),
                  0);
        test::Process again({movie}, h.dir.path(), h.env, h.file("again-movie.txt"));
        EXPECT_EQ(again.wait(), 0) << h.output();
        const std::string editor = "Clip.mp4";
        const char* last = "";
        std::optional<ShownWindow> w = await(editor);
        ASSERT_TRUE(w) << opened();
        // The panes are a choice of segments: Tab reaches the chosen one, the arrow the next.
        for (const char* pane : {"내보내기", "소리", "확대·배경·자막"}) {
            if (std::string(pane) != "내보내기") {
                ASSERT_TRUE(reach::tabTo(user, now(editor), "QToolButton \"" + std::string(last) + "\""))
                    << "the pane switcher";
                keys.press({}, XK_Right);
                test::settleEvents(500);
            }
            last = pane;
            w = await(editor, pane, 400);
            ASSERT_TRUE(w);
            EXPECT_WALKS(editor) << "the video editor on " << pane;
        }
        // Space on "새 파일로 내보내기" exports; while it runs Tab reaches "취소", and Space there
        // ends the export.
        ASSERT_TRUE(press(editor, "\"새 파일로 내보내기\""));
        w = await(editor, "취소", 100);
        ASSERT_TRUE(w) << "no export runs: " << textsOf(*find(editor)) << h.log();
        EXPECT_WALKS(editor) << "the video editor while it exports";
        ASSERT_TRUE(press(editor, "QPushButton \"취소\""));
        w = await(editor, "새 파일로 내보내기", 300);
        ASSERT_TRUE(w) << "the export goes on: " << textsOf(*find(editor));
        EXPECT_FALSE(shows(*w, "취소"));
        keys.press({XK_Control_L}, XK_w);
        EXPECT_TRUE(gone(editor)) << opened();

        const std::string gif = h.file("Clip.gif");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + movie + "' -t 2 -vf fps=5 '" + gif + "'").c_str()),
                  0);
        test::Process gifs({gif}, h.dir.path(), h.env, h.file("again-gif.txt"));
        EXPECT_EQ(gifs.wait(), 0) << h.output();
        ASSERT_TRUE(await("Clip.gif")) << opened();
        EXPECT_WALKS("Clip.gif") << "the GIF tool";
        // Space on a menu opens it; Esc closes it again.
        ASSERT_TRUE(press("Clip.gif", "QComboBox \"percent\""));
        auto menuShows = [&] {
            for (const ShownWindow& shown : windows())
                if (shown.className.ends_with("QComboBoxPrivateContainer")) return true;
            return false;
        };
        EXPECT_TRUE(test::waitForEvents(menuShows, 3000)) << "Space opened no menu: " << opened();
        keys.press({}, XK_Escape);
        EXPECT_TRUE(test::waitForEvents([&] { return !menuShows(); }, 3000)) << opened();
        keys.press({XK_Control_L}, XK_w);
        EXPECT_TRUE(gone("Clip.gif")) << opened();
    }

    // The translation window of a page of English captured to translate.
    {
        ASSERT_TRUE(translatePage());
        const std::string translation = "캡처 번역";
        ASSERT_TRUE(await(translation)) << opened() << h.log();
        EXPECT_WALKS(translation) << "the translation window";
        keys.press({XK_Control_L}, XK_w);
        EXPECT_TRUE(gone(translation)) << opened();
    }

    // The combine window of the two pictures chosen in the file dialog.
    keys.press({XK_Super_L, XK_Alt_L}, XK_j);
    {
        ASSERT_TRUE(await("QFileDialog", {}, 1500)) << opened() << h.log();
        test::typeText(keys, "\"a.png\" \"b.png\"");
        keys.press({}, XK_Return);
        const std::string combine = "이미지 합치기";
        ASSERT_TRUE(await(combine)) << opened() << h.log();
        EXPECT_WALKS(combine) << "the combine window";
        keys.press({}, XK_Escape);
        EXPECT_TRUE(gone(combine)) << "Esc closes the combine window";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, X11KeyboardWindows, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
