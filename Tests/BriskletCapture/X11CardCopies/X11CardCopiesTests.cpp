// The card's new files made by the real application on a private X server, reached as a user
// reaches them: an Alt-drag upwards from the card opens the ring and releasing over "JPG" writes
// the JPEG copy into the capture folder; Ctrl+O over a card writes its smaller copy beside the
// capture.
//
// No window manager runs here: the usual ones take Alt-drags for moving windows.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <random>

#include "Support/X11CardApp.h"
#include "Support/X11TestServer.h"

namespace fs = std::filesystem;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1920x1080", false);

using X11CardCopies = capture::test::X11CardApp;

// A screen of noise: its PNG capture is large, so a smaller copy is smaller.
class Noise : public QWidget {
public:
    Noise() {
        setGeometry(0, 0, 1920, 1080);
        picture_ = QImage(1920, 1080, QImage::Format_RGB32);
        std::mt19937 rng(3);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) picture_.setPixel(x, y, rng() | 0xff000000u);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

// Files in the capture's folder whose names begin like the capture's and end in `extension`.
std::vector<fs::path> siblings(const fs::path& capture, const std::string& extension) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(capture.parent_path(), ec))
        if (entry.path() != capture && entry.path().extension() == extension &&
            entry.path().filename().string().rfind(capture.stem().string(), 0) == 0)
            found.push_back(entry.path());
    return found;
}

}  // namespace

TEST_F(X11CardCopies, AnAltDragToJpgWritesTheJpegCopyBesideTheCapture) {
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = capture::test::captures(home).front();
    // Past 6 points the ring opens around the press point; "JPG" is its first slice, straight up.
    radialDragUp(QPoint(card->center().x(), card->top() + 60), XK_Alt_L);
    ASSERT_TRUE(wait([&] { return siblings(file, ".jpg").size() == 1; }, 10000)) << log();
    const fs::path copy = siblings(file, ".jpg").front();
    EXPECT_EQ(copy.filename().string(), file.stem().string() + ".jpg");
    QImage picture;
    ASSERT_TRUE(wait([&] { return picture.load(QString::fromStdString(copy.string()), "JPEG"); }, 5000));
    EXPECT_EQ(picture.size(), QSize(1920, 1080));
    EXPECT_TRUE(fs::exists(file)) << "the capture itself stays";
}

TEST_F(X11CardCopies, CtrlOOverACardWritesItsSmallerCopyBesideTheCapture) {
    Noise noise;
    noise.show();
    capture::test::settleEvents(300);
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = capture::test::captures(home).front();
    pointer.moveTo(card->center().x() - 30, card->center().y());
    pointer.moveTo(card->center().x(), card->center().y());
    // The hover keys are armed once the pointer's arrival has reached the application: pressed
    // again until the copy appears.
    auto smaller = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec))
            if (entry.path().filename().string().rfind(file.stem().string() + " 작게", 0) == 0) found.push_back(entry.path());
        return found;
    };
    bool written = false;
    for (int attempt = 0; attempt < 10 && !written; ++attempt) {
        keys.press({XK_Control_L}, XK_o);
        written = wait([&] { return smaller().size() == 1; }, 3000);
    }
    ASSERT_TRUE(written) << log();
    const fs::path copy = smaller().front();
    EXPECT_TRUE(copy.extension() == ".heic" || copy.extension() == ".jpg") << copy;
    EXPECT_LT(fs::file_size(copy), fs::file_size(file));
    EXPECT_TRUE(wait([&] { return log().find("용량을 줄였어요") != std::string::npos; }, 5000)) << log();
}
