// A display removed while on-screen markup is open over it, through the real application: the
// marks are kept as an unsaved capture with its sidecar. The monitors change under every client,
// so this program has a private server (Xvfb with openbox) with two RandR monitors side by side,
// started before its Qt application connects to $DISPLAY.
#include "Support/X11MarkupApp.h"
#include "Support/X11TestServer.h"

#include <filesystem>

using namespace capture::test;
namespace fs = std::filesystem;

namespace {

struct PrivateServer : ProcessX11Server {
    bool monitors = false;
    PrivateServer() : ProcessX11Server("1920x1080") {
        monitors = server.run({"xrandr", "--setmonitor", "*L", "960/254x1080/286+0+0", "screen"}) == 0 &&
                   server.run({"xrandr", "--setmonitor", "R", "960/254x1080/286+960+0", "none"}) == 0;
    }
};
// Static: made before main() opens the Qt application, gone after it closed.
PrivateServer privateServer;

}  // namespace

TEST(X11MarkupDisplays, ADisplayRemovedUnderTheMarkupKeepsTheMarksAsAnUnsavedCapture) {
    MarkupApp m;
    ASSERT_TRUE(privateServer.monitors) << "xrandr --setmonitor failed";
    ::Display* d = m.display();
    ASSERT_NO_FATAL_FAILURE(m.start());
    const int x = 960 + 100;
    ASSERT_NO_FATAL_FAILURE(m.open({x, 300}, {x + 300, 500}));
    EXPECT_EQ(*m.surface, QRect(x, 300, 300, 200));
    m.drag({x + 50, 350}, {x + 200, 450});

    // A display added: the markup stays open over its region.
    ASSERT_EQ(privateServer.server.run({"xrandr", "--setmonitor", "T", "400/100x300/80+0+0", "none"}), 0);
    settleEvents(800);
    EXPECT_EQ(shownWindow(d, capture::app::InlineMarkupSession::kSurfaceTitle),
              std::optional<QRect>(*m.surface))
        << m.h.log();
    EXPECT_EQ(occurrences(m.h.log(), "mode=markup"), 0u);

    // The display under the region removed.
    ASSERT_EQ(privateServer.server.run({"xrandr", "--delmonitor", "R"}), 0);
    ASSERT_TRUE(eventually([&] {
        return occurrences(m.h.log(), "[notice] 화면이 바뀌어 주석을 마치지 못했어요") == 1;
    })) << m.h.log();
    EXPECT_TRUE(waitForEvents(
        [&] { return !shownWindow(d, capture::app::InlineMarkupSession::kSurfaceTitle); }, 5000));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::recursive_directory_iterator(m.h.home)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".png" && path.find("/Logs/") == std::string::npos &&
            path.find("humbnail") == std::string::npos && path.find("/Sidecars/") == std::string::npos)
            kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u) << "the marked capture is kept";
    const QImage image(QString::fromStdString(kept[0].string()));
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_TRUE(nearColour(image.pixel(50, 100), rectangleColour())) << "with the rectangle on it";
    bool sidecar = false;
    for (const auto& entry : fs::recursive_directory_iterator(m.h.home))
        sidecar |= entry.path().string().find("/Sidecars/") != std::string::npos;
    EXPECT_TRUE(sidecar) << "and its edit sidecar";
    m.stop();
}
