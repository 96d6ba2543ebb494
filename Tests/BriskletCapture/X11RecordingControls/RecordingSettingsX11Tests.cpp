// The recording pane through the real application on the X server: the format and the frame
// rate chosen with the mouse are stored, survive a restart of the application (which shows them
// chosen again when its settings reopen), and a later choice in the restarted application is
// written on top of them rather than over them.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <QAbstractButton>
#include <QApplication>
#include <csignal>
#include <fstream>

#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/RecordingSettingsPane.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shared/WindowTable.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/UserDefaults.h"
#include "Platform/LoginItem.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

#include <X11/Xutil.h>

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
};

PaneSpots recordingPaneSpots(const std::string& folder) {
    using namespace capture::app;
    capture::UserDefaults defaults(folder + "/layout-defaults.json");
    SettingsStore store("recording", capture::CapturePreferences::box(defaults).load(), &defaults);
    SettingsServices services;
    services.store = &store;
    services.login = std::make_shared<capture::platform::XdgAutostart>(folder + "/autostart");
    services.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
        done(SystemNotifier::AuthorizationStatus::denied);
    };
    auto* view = new CaptureSettingsView(std::move(services));
    std::unique_ptr<QWidget> window(WindowTable::standardWindow(view, {840, 640}, QStringLiteral("배치")));
    window->setMinimumSize(760, 540);
    window->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    auto* pane = view->pane<RecordingSettingsPane>();
    if (!pane) return {};
    auto spot = [&](SettingsBlocks::Segmented* picker, int index) {
        QAbstractButton* b = picker->segments().at(size_t(index));
        return Segment{b->mapTo(window.get(), b->rect().center()),
                       b->mapTo(window.get(), QPoint(5, b->rect().center().y()))};
    };
    return {spot(pane->formatPicker(), 0), spot(pane->formatPicker(), 1), spot(pane->fpsPicker(), 0),
            spot(pane->fpsPicker(), 1), spot(pane->qualityPicker(), 2)};
}

void click(Display* d, QPoint at) {
    XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    capture::test::settleEvents(250);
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

}  // namespace

TEST(X11RecordingSettings, FormatAndFrameRateChosenInThePaneSurviveARestart) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);

    capture::test::AppHome h(R"({"app.onboardingDone":true,"settings.lastPane":"recording"})");
    const PaneSpots spots = recordingPaneSpots(h.dir.path());
    ASSERT_GT(spots.mov.centre.x(), 0);
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    auto storedNow = [&] {
        capture::UserDefaults defaults(defaultsFile);
        return capture::RecordingPreferences::box(defaults).load();
    };
    // Opens the settings of a running application (a second launch hands it the reopen) and
    // returns the window's place with what its segments look like, the pointer kept off them.
    auto openSettings = [&](const char* output, int opened) -> std::optional<std::pair<QPoint, Looks>> {
        XTestFakeMotionEvent(d, -1, 1900, 1000, CurrentTime);
        XSync(d, False);
        Process again({}, h.dir.path(), h.env, h.dir.file(output));
        EXPECT_EQ(again.wait(), 0) << h.output() << h.log();
        std::optional<capture::test::FoundWindow> window;
        if (!eventually([&] {
                return (window = capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정"))
                    .has_value();
            }))
            return std::nullopt;
        EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[app] settings opened on recording") == size_t(opened); }))
            << h.log();
        capture::test::settleEvents(600);
        const QPoint origin(window->x, window->y);
        return std::pair{origin, Looks{pixel(d, origin + spots.mp4.plain), pixel(d, origin + spots.mov.plain),
                                       pixel(d, origin + spots.fps30.plain), pixel(d, origin + spots.fps60.plain)}};
    };

    QPoint origin;
    Looks first{};
    {
        Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
            << h.log() << h.output();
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
        })) << fileText(defaultsFile) << h.log();
        user.press({XK_Control_L}, XK_w);  // closes the settings window
        capture::test::settleEvents(300);
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        ASSERT_EQ(app.wait(), 0) << h.output();
    }
    EXPECT_EQ(storedNow().format, capture::RecordingFileFormat::mov);

    // The second launch is under way once its keys are registered after it launched.
    const size_t keysBefore = occurrences(h.log(), "[app] hot keys registered: ");
    Process restarted({}, h.dir.path(), h.env, h.dir.file("restarted.txt"));
    ASSERT_TRUE(eventually([&] {
        const std::string log = h.log();
        return occurrences(log, "[app] launch ") == 2 && occurrences(log, "[app] hot keys registered: ") > keysBefore;
    })) << h.log() << h.output();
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
