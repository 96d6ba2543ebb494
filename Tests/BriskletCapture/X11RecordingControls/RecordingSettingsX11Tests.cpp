// The recording settings through the real application on the X server: the format and the frame
// rate chosen with the mouse in the settings pane are stored, survive a restart of the application
// (which shows them chosen again when its settings reopen), and a later choice in the restarted
// application is written on top of them rather than over them. And the pane and the preparation
// toolbar show each other's choices: a frame rate picked in the toolbar's options menu shows in
// the pane, system audio switched off in the pane shows in the next preparation's toolbar, and
// none of them is put back by the other side or lost in a restart.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>

#include "../X11Legibility/Legibility.h"
#include <algorithm>
#include <csignal>
#include <fstream>

#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/RecordingSettingsPane.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/SettingsMirror.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

#include <X11/Xutil.h>

using capture::test::click;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

// Where the pane's segments sit in a settings window opened on it, found by laying out the same
// window here: each segment's centre (to click) and a point inside it clear of its text (to see
// whether it is drawn chosen).
struct Segment {
    QPoint centre, plain;
};
struct PaneSpots {
    Segment mp4, mov, fps30, fps60, low;
    QPoint systemAudio{-1, -1};  // the check box (the groups below lie under the window's fold)
};

PaneSpots recordingPaneSpots(const std::string& folder) {
    using namespace capture::app;
    PaneSpots spots;
    capture::test::withSettingsMirror(
        {folder + "/layout-defaults.json", "recording"}, [&](CaptureSettingsView& view, QWidget& window) {
            auto* pane = view.pane<RecordingSettingsPane>();
            if (!pane) return;
            auto spot = [&](SettingsBlocks::Segmented* picker, int index) {
                QAbstractButton* b = picker->segments().at(size_t(index));
                return Segment{capture::test::centreIn(b, window),
                               b->mapTo(&window, QPoint(5, b->rect().center().y()))};
            };
            QCheckBox* audio = pane->toggle(QStringLiteral("시스템 소리"));
            spots = {
                spot(pane->formatPicker(), 0),  spot(pane->formatPicker(), 1),
                spot(pane->fpsPicker(), 0),     spot(pane->fpsPicker(), 1),
                spot(pane->qualityPicker(), 2), audio->mapTo(&window, QPoint(8, audio->rect().center().y()))};
        });
    return spots;
}

// Where the preparation toolbar's options button and switches sit in it, laid out here as the
// application lays it out: the button's centre to click, a point inside a switch's pill clear of
// its symbol to see whether it is drawn on.
struct ToolbarSpots {
    QSize size;
    QPoint options, systemAudio, clicks;
};

ToolbarSpots toolbarSpots(const std::string& folder) {
    using namespace capture::app;
    capture::UserDefaults defaults(folder + "/toolbar-defaults.json");
    PreparationModel model(&defaults);
    model.publishSizeText(QStringLiteral("1920 × 1080"));
    PreparationToolbar toolbar(model);
    toolbar.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    auto pill = [&](QWidget* w) { return w->mapTo(&toolbar, QPoint(3, w->height() / 2)); };
    QWidget* options = toolbar.optionsButton();
    return {toolbar.size(), options->mapTo(&toolbar, options->rect().center()),
            pill(toolbar.effectButton(&capture::RecordingPreferences::systemAudio)),
            pill(toolbar.effectButton(&capture::RecordingPreferences::clickEffects))};
}

// The preparation toolbar's panel: the small one among the recording panels.
std::optional<QRect> toolbarWindow(Display* d, ::Window w = 0) {
    if (!w) w = DefaultRootWindow(d);
    if (capture::test::windowName(d, w) == "Brisklet Capture recording") {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.height < 200) {
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            return QRect(x, y, a.width, a.height);
        }
    }
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return std::nullopt;
    std::optional<QRect> found;
    for (unsigned i = 0; i < n && !found; ++i) found = toolbarWindow(d, kids[i]);
    if (kids) XFree(kids);
    return found;
}

unsigned long pixel(Display* d, QPoint at) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Looks {
    unsigned long mp4, mov, fps30, fps60;
};

// Opens the settings of the running application (a second launch hands it the reopen) and
// returns the window's place with what its segments look like, the pointer kept off them.
std::optional<std::pair<QPoint, Looks>> reopenSettings(Display* d, capture::test::AppHome& h,
                                                       const PaneSpots& spots, const char* output,
                                                       int opened) {
    XTestFakeMotionEvent(d, -1, 1900, 20, CurrentTime);
    XSync(d, False);
    Process again({}, h.dir.path(), h.env, h.dir.file(output));
    EXPECT_EQ(again.wait(), 0) << h.output() << h.log();
    std::optional<capture::test::FoundWindow> window;
    if (!eventually([&] {
            return (window = capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정"))
                .has_value();
        }))
        return std::nullopt;
    EXPECT_TRUE(eventually([&] {
        return occurrences(h.log(), "[app] settings opened on recording") == size_t(opened);
    })) << h.log();
    capture::test::settleEvents(600);
    const QPoint origin(window->x, window->y);
    return std::pair{origin,
                     Looks{pixel(d, origin + spots.mp4.plain), pixel(d, origin + spots.mov.plain),
                           pixel(d, origin + spots.fps30.plain), pixel(d, origin + spots.fps60.plain)}};
}

capture::RecordingPreferences storedIn(const std::string& defaultsFile) {
    capture::UserDefaults defaults(defaultsFile);
    return capture::RecordingPreferences::box(defaults).load();
}

// The application's settings file.
std::string defaultsFileOf(const capture::test::AppHome& h) {
    return h.home + "/config/Brisklet Capture/defaults.json";
}

// Waits for a launch of the application (the `launches`th) to have registered its keys.
bool launched(const capture::test::AppHome& h, size_t launches, size_t keysBefore) {
    return eventually([&] {
        const std::string log = h.log();
        return occurrences(log, "[app] launch ") == launches &&
               occurrences(log, "[app] hot keys registered: ") > keysBefore;
    });
}

// The keyboard's turn, the user's hands and a home whose settings open on the recording pane.
class X11RecordingSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
        d = user.display();
        ASSERT_NE(d, nullptr);
        // A window that goes away while the panels are looked for (a layout laid out here and
        // closed, a tooltip) is no fault of the application: Xlib would end the test for it.
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override { XSetErrorHandler(previous_); }
    int (*previous_)(Display*, XErrorEvent*) = nullptr;

    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = nullptr;
    capture::test::AppHome h{R"({"app.onboardingDone":true,"settings.lastPane":"recording"})"};
};

}  // namespace

TEST_F(X11RecordingSettings, FormatAndFrameRateChosenInThePaneSurviveARestart) {
    const PaneSpots spots = recordingPaneSpots(h.dir.path());
    ASSERT_GT(spots.mov.centre.x(), 0);
    const std::string defaultsFile = defaultsFileOf(h);
    auto storedNow = [&] { return storedIn(defaultsFile); };
    auto openSettings = [&](const char* output, int opened) {
        return reopenSettings(d, h, spots, output, opened);
    };

    QPoint origin;
    Looks first{};
    {
        Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
        ASSERT_TRUE(launched(h, 1, 0)) << h.log() << h.output();
        auto shown = openSettings("again.txt", 1);
        ASSERT_TRUE(shown) << h.log();
        std::tie(origin, first) = *shown;
        // A chosen segment is drawn unlike one that is not: MP4 and 30 are the defaults.
        ASSERT_NE(first.mp4, first.mov);
        ASSERT_NE(first.fps30, first.fps60);

        click(d, origin + spots.mov.centre);
        click(d, origin + spots.fps60.centre);
        ASSERT_TRUE(eventually([&] {
            const auto p = storedNow();
            return p.format == capture::RecordingFileFormat::mov && p.fps == 60;
        })) << fileText(defaultsFile)
            << h.log();
        user.press({XK_Control_L}, XK_w);  // closes the settings window
        capture::test::settleEvents(300);
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        ASSERT_EQ(app.wait(), 0) << h.output();
    }
    EXPECT_EQ(storedNow().format, capture::RecordingFileFormat::mov);

    const size_t keysBefore = occurrences(h.log(), "[app] hot keys registered: ");
    Process restarted({}, h.dir.path(), h.env, h.dir.file("restarted.txt"));
    ASSERT_TRUE(launched(h, 2, keysBefore)) << h.log() << h.output();
    auto shown = openSettings("reopen.txt", 2);
    ASSERT_TRUE(shown) << h.log();
    const auto& [at, now] = *shown;
    // Shown chosen: MOV and 60 now look as MP4 and 30 did.
    EXPECT_EQ(now.mov, first.mp4);
    EXPECT_EQ(now.mp4, first.mov);
    EXPECT_EQ(now.fps60, first.fps30);
    EXPECT_EQ(now.fps30, first.fps60);

    // Another choice in the restarted application is laid on what was kept.
    click(d, at + spots.low.centre);
    EXPECT_TRUE(eventually([&] { return storedNow().quality == capture::RecordingQuality::low; }))
        << fileText(defaultsFile);
    const auto p = storedNow();
    EXPECT_EQ(p.format, capture::RecordingFileFormat::mov);
    EXPECT_EQ(p.fps, 60);
    user.press({XK_Control_L}, XK_w);
}

TEST_F(X11RecordingSettings, TheToolbarAndThePaneShowEachOthersChoicesAndBothSurviveARestart) {
    const PaneSpots pane = recordingPaneSpots(h.dir.path());
    const ToolbarSpots bar = toolbarSpots(h.dir.path());
    ASSERT_GT(pane.systemAudio.x(), 0);
    const std::string defaultsFile = defaultsFileOf(h);
    auto stored = [&] { return storedIn(defaultsFile); };

    // Prepares a recording of the screen (Ctrl+Shift+5) and returns the toolbar's place.
    auto prepare = [&]() -> std::optional<QRect> {
        XTestFakeMotionEvent(d, -1, 960, 300, CurrentTime);
        XSync(d, False);
        user.press({XK_Control_L, XK_Shift_L}, XK_5);
        std::optional<QRect> toolbar;
        if (!eventually([&] { return (toolbar = toolbarWindow(d)).has_value(); })) return std::nullopt;
        capture::test::settleEvents(500);
        toolbar = toolbarWindow(d);
        // Off the toolbar, so that no switch is drawn hovered.
        XTestFakeMotionEvent(d, -1, 960, 300, CurrentTime);
        XSync(d, False);
        capture::test::settleEvents(300);
        return toolbar;
    };
    // Esc is the toolbar's cancel.
    auto cancelPreparation = [&] {
        user.press({}, XK_Escape);
        return eventually([&] { return !toolbarWindow(d).has_value(); });
    };
    auto pill = [&](const QRect& toolbar, QPoint spot) { return pixel(d, toolbar.topLeft() + spot); };

    size_t keys = 0;
    {
        Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
        ASSERT_TRUE(launched(h, 1, keys)) << h.log() << h.output();

        // 1. The toolbar: 60 frames a second from its options menu, by keyboard once it is open.
        const std::optional<QRect> toolbar = prepare();
        ASSERT_TRUE(toolbar) << h.log();
        ASSERT_EQ(toolbar->size(), bar.size) << "laid out as here";
        const unsigned long on = pill(*toolbar, bar.systemAudio), off = pill(*toolbar, bar.clicks);
        ASSERT_NE(on, off) << "system audio is on and click highlight off by default";
        click(d, toolbar->topLeft() + bar.options);
        for (KeySym key : {XK_Down, XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Return}) {
            user.press({}, key);
            capture::test::settleEvents(120);
        }
        ASSERT_TRUE(eventually([&] { return stored().fps == 60; })) << fileText(defaultsFile) << h.log();
        ASSERT_TRUE(cancelPreparation());

        // 2. The pane shows it chosen; there, MOV and system audio off.
        auto shown = reopenSettings(d, h, pane, "again.txt", 1);
        ASSERT_TRUE(shown) << h.log();
        auto [origin, looks] = *shown;
        EXPECT_EQ(looks.fps60, looks.mp4) << "60 is drawn chosen, as MP4 is";
        EXPECT_EQ(looks.fps30, looks.mov);
        EXPECT_NE(looks.mp4, looks.mov);
        click(d, origin + pane.mov.centre);
        click(d, origin + pane.systemAudio);
        ASSERT_TRUE(eventually([&] {
            const auto p = stored();
            return p.format == capture::RecordingFileFormat::mov && !p.systemAudio;
        })) << fileText(defaultsFile);
        EXPECT_EQ(stored().fps, 60) << "the pane kept the toolbar's frame rate";
        user.press({XK_Control_L}, XK_w);
        capture::test::settleEvents(300);

        // 3. The next preparation's toolbar shows system audio off; its own switch stores the
        // click highlight on without putting back anything the pane stored.
        const std::optional<QRect> again = prepare();
        ASSERT_TRUE(again) << h.log();
        EXPECT_EQ(pill(*again, bar.systemAudio), off) << "system audio is drawn off";
        click(d, again->topLeft() + bar.clicks + QPoint(10, 0));
        ASSERT_TRUE(eventually([&] { return stored().clickEffects; })) << fileText(defaultsFile);
        XTestFakeMotionEvent(d, -1, 960, 300, CurrentTime);
        XSync(d, False);
        capture::test::settleEvents(300);
        EXPECT_EQ(pill(*again, bar.clicks), on) << "and the click highlight on";
        const auto p = stored();
        EXPECT_EQ(p.format, capture::RecordingFileFormat::mov);
        EXPECT_EQ(p.fps, 60);
        EXPECT_FALSE(p.systemAudio);
        ASSERT_TRUE(cancelPreparation());
        keys = occurrences(h.log(), "[app] hot keys registered: ");
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        ASSERT_EQ(app.wait(), 0) << h.output();
    }

    // 4. After a restart both sides show all of it.
    Process restarted({}, h.dir.path(), h.env, h.dir.file("restarted.txt"));
    ASSERT_TRUE(launched(h, 2, keys)) << h.log() << h.output();
    auto shown = reopenSettings(d, h, pane, "reopen.txt", 2);
    ASSERT_TRUE(shown) << h.log();
    const Looks looks = shown->second;
    EXPECT_EQ(looks.mov, looks.fps60) << "MOV and 60 drawn chosen";
    EXPECT_EQ(looks.mp4, looks.fps30);
    EXPECT_NE(looks.mov, looks.mp4);
    user.press({XK_Control_L}, XK_w);
    capture::test::settleEvents(300);
    const std::optional<QRect> toolbar = prepare();
    ASSERT_TRUE(toolbar) << h.log();
    EXPECT_NE(pill(*toolbar, bar.clicks), pill(*toolbar, bar.systemAudio))
        << "click highlight on, system audio off";
    const auto p = stored();
    EXPECT_TRUE(p.clickEffects);
    EXPECT_FALSE(p.systemAudio);
    EXPECT_EQ(p.fps, 60);
    EXPECT_EQ(p.format, capture::RecordingFileFormat::mov);
    EXPECT_TRUE(cancelPreparation());
}

namespace {

// The preparation toolbar's controls in the order Tab visits them, laid out here as the
// application lays it out, with every button it shows.
struct TabOrder {
    QSize size;
    std::vector<QWidget*> chain;
    std::vector<QAbstractButton*> buttons;
    int systemAudio = -1;
};

}  // namespace

// Tab reaches every control of the preparation toolbar, one after another in a visible ring, and
// Space presses the one reached: the system-audio switch, reached by Tab, goes off and stays off.
TEST_F(X11RecordingSettings, TabReachesEveryToolbarControlAndSpacePressesTheOneReached) {
    using namespace capture::app;
    capture::UserDefaults layoutDefaults(h.dir.file("toolbar-defaults.json"));
    PreparationModel model(&layoutDefaults);
    model.publishSizeText(QStringLiteral("1920 × 1080"));
    PreparationToolbar local(model);
    local.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    TabOrder order{local.size(), {}, {}, -1};
    for (QWidget* w = local.nextInFocusChain(); w != &local; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&local) && w->isEnabled() && local.isAncestorOf(w))
            order.chain.push_back(w);
    for (QAbstractButton* b : local.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&local)) order.buttons.push_back(b);
    QWidget* audio = local.effectButton(&capture::RecordingPreferences::systemAudio);
    for (size_t i = 0; i < order.chain.size(); ++i)
        if (order.chain[i] == audio) order.systemAudio = int(i);
    for (QAbstractButton* b : order.buttons)
        EXPECT_NE(std::find(order.chain.begin(), order.chain.end(), b), order.chain.end())
            << b->accessibleName().toStdString() << " is never reached by Tab";
    ASSERT_GE(order.systemAudio, 0);
    local.hide();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    const std::string defaultsFile = defaultsFileOf(h);
    {
        // No microphone: without a sound server its refusal would ask in an alert of its own.
        capture::UserDefaults stored(defaultsFile);
        auto prefs = capture::RecordingPreferences::box(stored).load();
        prefs.microphone = false;
        capture::RecordingPreferences::box(stored).save(prefs);
        stored.flush();
    }
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(launched(h, 1, 0)) << h.log() << h.output();
    ASSERT_TRUE(storedIn(defaultsFile).systemAudio) << "on by default";
    XTestFakeMotionEvent(d, -1, 960, 300, CurrentTime);
    XSync(d, False);
    user.press({XK_Control_L, XK_Shift_L}, XK_5);
    std::optional<QRect> toolbar;
    ASSERT_TRUE(eventually([&] { return (toolbar = toolbarWindow(d)).has_value(); })) << h.log();
    // The toolbar takes the keyboard once it shows.
    capture::test::settleEvents(1500);
    toolbar = toolbarWindow(d);
    ASSERT_EQ(toolbar->size(), order.size) << "laid out as here";
    // The first Tab puts a ring on the cancel button; the rest walk on to the switch.
    const QImage before = capture::test::Legibility::grabScreen(d, *toolbar);
    user.press({}, XK_Tab);
    capture::test::settleEvents(300);
    const QImage first = capture::test::Legibility::grabScreen(d, *toolbar);
    const QRect cancelAt(order.chain.front()->mapTo(&local, QPoint(0, 0)), order.chain.front()->size());
    EXPECT_NE(before.copy(cancelAt), first.copy(cancelAt)) << "the button reached by Tab shows no focus ring";
    for (int i = 1; i <= order.systemAudio; ++i) {
        user.press({}, XK_Tab);
        capture::test::settleEvents(120);
    }
    capture::test::settleEvents(300);
    EXPECT_TRUE(storedIn(defaultsFile).systemAudio) << "Tab alone pressed something";
    user.press({}, XK_space);
    ASSERT_TRUE(eventually([&] { return !storedIn(defaultsFile).systemAudio; }))
        << "Space did not press the switch reached by Tab: " << fileText(defaultsFile);
    EXPECT_TRUE(toolbarWindow(d).has_value()) << "Space started or ended the preparation";
    user.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return !toolbarWindow(d).has_value(); }));
}
