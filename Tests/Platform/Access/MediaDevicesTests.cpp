#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include "Platform/Camera/VideoDevices.h"
#include "Platform/Desktop/MediaAccess.h"
#include "Platform/Pulse/PulseAudioSources.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

using namespace capture;
using platform::VideoDevices;

TEST(VideoDevices, OnlyNodesThatDeliverFramesCountAsCameras) {
    struct Case {
        uint32_t capabilities;
        uint32_t deviceCaps;
        bool capture;
    };
    const Case cases[] = {
        // Old drivers report no per-node capabilities.
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0, true},
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, true},
        // The metadata node of a webcam: the device captures video, this node does not.
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS,
         V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, false},
        {V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_OUTPUT, false},
        {V4L2_CAP_VIDEO_M2M | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_M2M, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoDevices::isCapture(c.capabilities, c.deviceCaps), c.capture)
            << std::hex << c.capabilities << " " << c.deviceCaps;
}

TEST(VideoDevices, ScanSkipsWhatIsNoVideoNodeAndFindsNoCameraInIt) {
    test::TempDir dev;
    dev.write("video0", "a plain file, not a device");
    dev.write("videox", "");
    dev.write("video", "");
    // A character device that is not V4L2 (the null device's numbers), when we may make one.
    const bool madeNode = ::mknod(dev.file("video3").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    VideoDevices devices = VideoDevices::scan(dev.path());
    ASSERT_EQ(devices.nodes.size(), madeNode ? 1u : 0u);
    if (madeNode) {
        EXPECT_EQ(devices.nodes[0].path, dev.file("video3"));
        EXPECT_EQ(devices.nodes[0].kind, VideoDevices::Node::Kind::other);
    }
    EXPECT_EQ(devices.captureCount(), 0);

    platform::MediaAccess camera =
        platform::LinuxMediaAccessProbe(dev.path()).check(platform::MediaKind::video);
    EXPECT_EQ(camera.status, platform::MediaAuthorization::denied);
    EXPECT_NE(camera.reason.find("카메라를 찾지 못했어요"), std::string::npos) << camera.reason;
    EXPECT_TRUE(VideoDevices::scan(dev.file("missing")).nodes.empty());
}

namespace {
// A socket that accepts connections and never says a word: a hung sound server.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 4) == 0;
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};
}  // namespace

TEST(PulseAudioSources, NoServerAndAHungServerBothAnswerNoInTime) {
    using namespace std::chrono;
    test::TempDir dir;
    const std::string socket = dir.file("native");
    SilentServer hung(socket);
    ASSERT_TRUE(hung.ok());
    struct Case {
        std::string server;
        platform::PulseAudioSources::Outcome outcome;
    };
    const Case cases[] = {
        {"unix:" + dir.file("nobody-listens"), platform::PulseAudioSources::Outcome::unreachable},
        {"unix:" + socket, platform::PulseAudioSources::Outcome::timedOut},
    };
    for (const Case& c : cases) {
        test::ScopedEnv server("PULSE_SERVER", c.server.c_str());
        auto start = steady_clock::now();
        platform::PulseAudioSources sources = platform::PulseAudioSources::list(milliseconds(300));
        auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start);
        EXPECT_EQ(sources.outcome, c.outcome) << c.server << ": " << sources.error;
        EXPECT_EQ(sources.inputs, 0);
        EXPECT_LT(elapsed.count(), 2000) << c.server;

        platform::MediaAccess microphone =
            platform::LinuxMediaAccessProbe("/dev", milliseconds(300)).check(platform::MediaKind::audio);
        EXPECT_EQ(microphone.status, platform::MediaAuthorization::denied);
        EXPECT_NE(microphone.reason.find("사운드 서버"), std::string::npos) << microphone.reason;
    }
}
