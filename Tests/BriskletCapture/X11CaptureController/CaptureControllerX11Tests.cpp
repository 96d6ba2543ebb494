// The capture controller end to end on a private X server: the real screen source and grabs,
// the application's main-thread executor and task pool, real files. What lands in the PNG must be
// what the screen shows.
#include <gtest/gtest.h>
// Qt first: Xlib's macros (Bool, Status, CursorShape…) break its headers.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <filesystem>

#include "BriskletCapture/Capture/CaptureController.h"
#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/X11ScreenService.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
using capture::test::X11TestServer;

namespace {

constexpr unsigned long kRed = 0xd02020, kGreen = 0x20b040, kDesk = 0x505868;

using capture::test::opaquePixel;

struct AllowedScreen : platform::ScreenAccessProbe {
    platform::ScreenAccess check() override { return {true, ""}; }
};

class CaptureOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<X11TestServer>("1280x800");
        server->publishBackground(kDesk);
        service = std::make_shared<platform::X11ScreenService>(server->name());
        ScreenSource::setService(service);
        ScreenSource::setScaleLookup([](const std::string&) { return 1.0; });
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());

        defaults = std::make_unique<UserDefaults>(dir.file("defaults.json"));
        auto box = CapturePreferences::box(*defaults);
        CapturePreferences prefs = box.load();
        prefs.folder = Url::fileURL(dir.file("Export"));
        box.save(prefs);

        Permissions::Services access;
        access.screen = std::make_shared<AllowedScreen>();
        permissions = std::make_unique<Permissions>(access);

        bus.captured = [this](const MediaItem& item) { captured.push_back(item); };
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            ADD_FAILURE() << "notice: " << title << " " << detail.value_or("");
        };
        CaptureController::Services services;
        services.bus = &bus;
        services.background = std::make_shared<TaskPoolExecutor>();
        services.scheduler = std::make_shared<platform::QtScheduler>();
        services.permissions = permissions.get();
        services.defaults = defaults.get();
        services.exportFolder = [this] { return Url::fileURL(dir.file("Export")); };
        services.play = [](AppSound::Case) {};
        controller = CaptureController::create(std::move(services));
    }
    void TearDown() override {
        controller.reset();
        QCoreApplication::processEvents();
        MainActor::setExecutor(nullptr);
        ScreenSource::reset();
        service.reset();  // its connection must close before its server goes
        server.reset();
    }

    // Runs the event loop until `count` captures have arrived or 10 s have passed.
    void waitForCaptures(size_t count) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (captured.size() >= count && controller->isIdle()) loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    test::TempDir dir;
    std::unique_ptr<X11TestServer> server;
    std::shared_ptr<platform::X11ScreenService> service;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Permissions> permissions;
    AppBus bus;
    std::vector<MediaItem> captured;
    std::shared_ptr<CaptureController> controller;
};

TEST_F(CaptureOnX11, AScreenCaptureWritesThePixelsTheScreenShows) {
    server->makeWindow(X11TestServer::window(100, 100, 400, 300, kRed).title("빨강"));
    server->makeWindow(X11TestServer::window(700, 450, 300, 200, kGreen).title("초록"));
    ASSERT_EQ(capture::test::rootPixel(server->display(), 300, 250), kRed);

    controller->start(CaptureMode::screen);
    waitForCaptures(1);
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    EXPECT_EQ(item.url.pathExtension(), "png");
    EXPECT_EQ(item.screenRect, std::optional<Rect>(Rect(0, 0, 1280, 800)));
    EXPECT_EQ(item.source, MediaItem::Source::screen);

    const Image written = CaptureFiles::readImage(item.url);
    ASSERT_EQ(written.width(), 1280);
    ASSERT_EQ(written.height(), 800);
    // Every pixel is the screen's own, as a plain grab of the root shows it now.
    const Image screen = service->grab(platform::GrabRequest{Rect(0, 0, 1280, 800), {}, false});
    int differing = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x)
            if (!(written.pixel(x, y) == screen.pixel(x, y))) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(written.pixel(100, 100), opaquePixel(kRed));
    EXPECT_EQ(written.pixel(499, 399), opaquePixel(kRed));
    EXPECT_EQ(written.pixel(500, 400), opaquePixel(kDesk));
    EXPECT_EQ(written.pixel(850, 550), opaquePixel(kGreen));
}

TEST_F(CaptureOnX11, AShotAndTheFrontWindowAreCutFromTheRightPlace) {
    const ::Window front =
        server->makeWindow(X11TestServer::window(600, 200, 320, 240, kGreen).title("앞").owner(4242));
    server->makeWindow(X11TestServer::window(100, 100, 400, 300, kRed).title("빨강").owner(5151));
    XSetInputFocus(server->display(), front, RevertToParent, CurrentTime);
    XRaiseWindow(server->display(), front);
    XSync(server->display(), False);
    X11TestServer::waitFor(
        [&] {
            auto active = service->activeWindow();
            return active && active->pid == 4242;
        },
        "the manager marks the window active");

    // A global rectangle (y up) inside the red window: pixel rows 150…249, columns 150…249.
    controller->shoot(Rect(150, 800 - 250, 100, 100));
    waitForCaptures(1);
    controller->start(CaptureMode::activeWindow);
    waitForCaptures(2);
    ASSERT_EQ(captured.size(), 2u);

    const Image shot = CaptureFiles::readImage(captured[0].url);
    ASSERT_EQ(shot.width(), 100);
    ASSERT_EQ(shot.height(), 100);
    for (auto [x, y] : {std::pair{0, 0}, {50, 50}, {99, 99}}) EXPECT_EQ(shot.pixel(x, y), opaquePixel(kRed));
    EXPECT_EQ(controller->lastRegion(), std::optional<Rect>(Rect(150, 550, 100, 100)));

    EXPECT_EQ(captured[1].source, MediaItem::Source::window);
    EXPECT_EQ(captured[1].screenRect, std::optional<Rect>(Rect(600, 800 - 440, 320, 240)));
    const Image window = CaptureFiles::readImage(captured[1].url);
    ASSERT_EQ(window.width(), 320);
    ASSERT_EQ(window.height(), 240);
    for (auto [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}})
        EXPECT_EQ(window.pixel(x, y), opaquePixel(kGreen));
}

}  // namespace
