#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "Platform/Camera/CameraNodes.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/CommandOutput.h"
#include "Support/EventLoopWait.h"
#include "Support/TempDir.h"

using namespace capture;
using app::CameraSource;
using platform::CameraPixelFormat;
using platform::CameraRawFrame;

namespace {

// Stands in for the device: the test hands frames to the handlers the source gave it, as the
// capture thread of a real camera would.
class SyntheticCamera : public platform::CameraBackend {
public:
    struct Stream : platform::CameraStream {
        explicit Stream(SyntheticCamera* owner) : owner(owner) {}
        ~Stream() override {
            std::lock_guard guard(owner->mutex);
            owner->live = nullptr;
            ++owner->closed;
        }
        SyntheticCamera* owner;
    };

    std::unique_ptr<platform::CameraStream> open(const std::string& path, Handlers handlers) override {
        if (refuse) throw CaptureDeviceFailure(path + ": Permission denied", true);
        std::lock_guard guard(mutex);
        openedPaths.push_back(path);
        this->handlers = std::move(handlers);
        auto stream = std::make_unique<Stream>(this);
        live = stream.get();
        return stream;
    }

    // Delivers on a thread of its own, like the camera's.
    void send(const CameraRawFrame& frame) {
        Handlers h;
        {
            std::lock_guard guard(mutex);
            h = handlers;
        }
        std::thread([&] { h.onFrame(frame); }).join();
    }
    void unplug() {
        Handlers h;
        {
            std::lock_guard guard(mutex);
            h = handlers;
        }
        std::thread([&] { h.onEnded("the camera was disconnected"); }).join();
    }

    std::mutex mutex;
    Handlers handlers;
    Stream* live = nullptr;
    int closed = 0;
    bool refuse = false;
    std::vector<std::string> openedPaths;
};

struct Frame {
    CameraPixelFormat format;
    int width, height;
    std::vector<uint8_t> bytes;
    CameraRawFrame raw() const {
        return {format,       width,       height, format == CameraPixelFormat::yuyv ? width * 2 : 0,
                bytes.data(), bytes.size()};
    }
};

// Two pixels per YUYV word; BT.601 limited range.
Frame yuyv(int width, int height, const std::function<std::array<uint8_t, 3>(int x, int y)>& yuv) {
    Frame frame{CameraPixelFormat::yuyv, width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            auto a = yuv(x, y), b = yuv(x + 1, y);
            frame.bytes.insert(frame.bytes.end(), {a[0], a[1], b[0], a[2]});
        }
    return frame;
}

// One JPEG made by the reference encoder from a lavfi picture.
Frame mjpeg(const std::string& filter, int width, int height) {
    test::TempDir dir;
    const std::string file = dir.file("frame.jpg");
    test::commandOutput("ffmpeg -v error -y -f lavfi -i '" + filter + "' -frames:v 1 -f mjpeg '" + file +
                        "'");
    std::ifstream in(file, std::ios::binary);
    Frame frame{CameraPixelFormat::mjpeg, width, height, {std::istreambuf_iterator<char>(in), {}}};
    return frame;
}

void expectPixel(const Image& image, int x, int y, int r, int g, int b, int tolerance, const char* what) {
    ASSERT_FALSE(image.isNull()) << what;
    PixelBGRA p = image.pixel(x, y);
    EXPECT_NEAR(p.r, r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.g, g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.b, b, tolerance) << what << " at " << x << "," << y;
    EXPECT_EQ(p.a, 255) << what;
}

class Cameras : public ::testing::Test {
protected:
    void SetUp() override { MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>()); }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    CameraSource::Services services(std::vector<platform::CameraNode> nodes) {
        CameraSource::Services s;
        s.backend = backend;
        s.cameras = [nodes] { return nodes; };
        s.onEnded = [this](const std::string& title, const std::string&) { notices.push_back(title); };
        return s;
    }

    std::shared_ptr<SyntheticCamera> backend = std::make_shared<SyntheticCamera>();
    std::vector<std::string> notices;
    const std::vector<platform::CameraNode> twoCameras = {
        {"/dev/v4l/by-id/usb-Built-in-video-index0", "/dev/video0", "Built-in"},
        {"/dev/v4l/by-id/usb-Desk-video-index0", "/dev/video2", "Desk"},
    };
};

}  // namespace

TEST_F(Cameras, FramesBecomeBGRAByPixelProbes) {
    CameraSource camera(services(twoCameras));
    camera.start(std::nullopt).get();
    ASSERT_TRUE(camera.running());

    // YUYV: white, black, red and blue in a row of four, then a second row of mid grey.
    backend->send(yuyv(4, 2, [](int x, int y) -> std::array<uint8_t, 3> {
                      if (y == 1) return {126, 128, 128};
                      switch (x) {
                          case 0:
                              return {235, 128, 128};
                          case 1:
                              return {16, 128, 128};
                          default:
                              return {0, 0, 0};
                      }
                  }).raw());
    Image white = camera.frame();
    expectPixel(white, 0, 0, 255, 255, 255, 2, "YUYV white");
    expectPixel(white, 1, 0, 0, 0, 0, 2, "YUYV black");
    expectPixel(white, 3, 1, 128, 128, 128, 3, "YUYV grey");

    // Colour: a pure red word and a pure blue word tell the channel order apart.
    backend->send(
        yuyv(4, 2, [](int x, int) -> std::array<uint8_t, 3> {
            return x < 2 ? std::array<uint8_t, 3>{81, 90, 240} : std::array<uint8_t, 3>{41, 240, 110};
        }).raw());
    Image colours = camera.frame();
    expectPixel(colours, 0, 0, 255, 0, 0, 6, "YUYV red");
    expectPixel(colours, 3, 1, 0, 0, 255, 6, "YUYV blue");

    // MJPEG: left half red, right half blue, from the reference encoder.
    Frame jpeg = mjpeg(
        "color=c=red:s=32x32,format=yuv420p[a];color=c=blue:s=32x32,format=yuv420p[b];[a][b]hstack", 64, 32);
    ASSERT_GT(jpeg.bytes.size(), 100u);
    backend->send(jpeg.raw());
    Image decoded = camera.frame();
    ASSERT_EQ(decoded.width(), 64);
    ASSERT_EQ(decoded.height(), 32);
    expectPixel(decoded, 8, 16, 255, 0, 0, 12, "MJPEG red");
    expectPixel(decoded, 56, 16, 0, 0, 255, 12, "MJPEG blue");
    camera.stop();
}

TEST_F(Cameras, OnlyTheNewestGoodFrameIsKept) {
    CameraSource camera(services(twoCameras));
    camera.start(std::nullopt).get();
    const Frame grey = yuyv(2, 2, [](int, int) -> std::array<uint8_t, 3> { return {126, 128, 128}; });
    const Frame white = yuyv(2, 2, [](int, int) -> std::array<uint8_t, 3> { return {235, 128, 128}; });
    backend->send(grey.raw());
    Image first = camera.frame();
    backend->send(white.raw());
    expectPixel(camera.frame(), 0, 0, 255, 255, 255, 2, "the newer frame");
    EXPECT_FALSE(camera.frame().sharesStorageWith(first));
    // Frames that do not convert leave the previous one: a JPEG that is not one, a short YUYV frame.
    Frame garbage{CameraPixelFormat::mjpeg, 2, 2, std::vector<uint8_t>(64, 0x5a)};
    backend->send(garbage.raw());
    Frame truncated = white;
    truncated.bytes.resize(4);
    truncated.width = 4;
    backend->send(truncated.raw());
    expectPixel(camera.frame(), 0, 0, 255, 255, 255, 2, "kept after undecodable frames");

    camera.stop();
    EXPECT_TRUE(camera.frame().isNull());
    EXPECT_FALSE(camera.running());
    EXPECT_TRUE(test::waitForEvents([&] { return backend->closed == 1; }, 2000));
    // A frame still on its way from the stopped stream is not kept.
    backend->send(white.raw());
    EXPECT_TRUE(camera.frame().isNull());
}

TEST_F(Cameras, LookupFallsBackToTheFirstCameraAndStartWhileRunningStopsTheOld) {
    CameraSource camera(services(twoCameras));
    camera.start(twoCameras[1].id).get();
    EXPECT_EQ(camera.deviceID(), twoCameras[1].id);
    camera.start("/dev/v4l/by-id/usb-Unplugged-video-index0").get();
    EXPECT_EQ(camera.deviceID(), twoCameras[0].id);
    camera.start("tone").get();  // a microphone's id
    EXPECT_EQ(camera.deviceID(), twoCameras[0].id);
    EXPECT_EQ(backend->openedPaths, (std::vector<std::string>{"/dev/video2", "/dev/video0", "/dev/video0"}));
    EXPECT_TRUE(test::waitForEvents([&] { return backend->closed == 2; }, 2000))
        << "each start closes the stream before it";
    camera.stop();
    EXPECT_TRUE(test::waitForEvents([&] { return backend->closed == 3; }, 2000));
}

TEST_F(Cameras, FailuresLeaveTheSourceIdle) {
    CameraSource none(services({}));
    try {
        none.start(std::nullopt).get();
        ADD_FAILURE() << "started without a camera";
    } catch (const CaptureDeviceError& error) {
        EXPECT_EQ(error.code(), CaptureDeviceError::noCamera);
        EXPECT_STREQ(error.what(), "사용할 수 있는 카메라가 없어요.");
    }
    EXPECT_FALSE(none.running());

    backend->refuse = true;
    CameraSource refused(services(twoCameras));
    try {
        refused.start(std::nullopt).get();
        ADD_FAILURE() << "started on a refused device";
    } catch (const CaptureDeviceFailure& failure) {
        EXPECT_TRUE(failure.permission());
    }
    EXPECT_FALSE(refused.running());
    EXPECT_FALSE(refused.deviceID());
}

TEST_F(Cameras, UnpluggedMidRecordingEndsOnlyTheCameraWithANotice) {
    CameraSource camera(services(twoCameras));
    camera.start(std::nullopt).get();
    backend->send(yuyv(2, 2, [](int, int) -> std::array<uint8_t, 3> { return {126, 128, 128}; }).raw());
    ASSERT_FALSE(camera.frame().isNull());
    backend->unplug();
    EXPECT_FALSE(camera.running());
    EXPECT_TRUE(camera.frame().isNull());
    ASSERT_TRUE(test::waitForEvents([&] { return !notices.empty(); }, 2000));
    EXPECT_EQ(notices, std::vector<std::string>{"카메라 연결이 끊겼어요"});
    EXPECT_TRUE(test::waitForEvents([&] { return backend->closed == 1; }, 2000));
}

TEST_F(Cameras, WithoutVideoNodesTheListIsEmptyAndTheCameraSaysSo) {
    test::TempDir dev;
    dev.write("video0", "a plain file is no device");
    app::CaptureDevicePlaces places{dev.path(), dev.file("v4l/by-id"), std::chrono::milliseconds(300)};
    EXPECT_TRUE(platform::CameraNodes::list(places.deviceFolder, places.byIdFolder).empty());
    EXPECT_FALSE(app::CaptureDeviceList::device(platform::MediaKind::video, std::nullopt, places));
    EXPECT_TRUE(app::CaptureDeviceList::authorized(platform::MediaKind::video, places));

    CameraSource::Services s = services({});
    s.cameras = [places] { return platform::CameraNodes::list(places.deviceFolder, places.byIdFolder); };
    CameraSource camera(s);
    try {
        camera.start(std::nullopt).get();
        ADD_FAILURE() << "started without a camera";
    } catch (const CaptureDeviceError& error) {
        EXPECT_STREQ(error.what(), "사용할 수 있는 카메라가 없어요.");
    }
}

TEST_F(Cameras, TheWatchHearsAVideoNodeComeAndGo) {
    test::TempDir dev;
    std::atomic<int> changes{0};
    platform::CameraNodeWatch watch(dev.path(), [&] { ++changes; });
    ASSERT_TRUE(watch.watching());
    dev.write("audio0", "not a video node");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(changes.load(), 0);
    dev.write("video4", "");
    EXPECT_TRUE(test::waitForEvents([&] { return changes.load() == 1; }, 2000));
    std::remove(dev.file("video4").c_str());
    EXPECT_TRUE(test::waitForEvents([&] { return changes.load() == 2; }, 2000));
}
