// The subject cut-out capture through the real application on the X server the test script starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QImage>

#include "Support/AppHome.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xutil.h>

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr unsigned long kGround = 0xF0F0EC, kObject = 0x1E285A;
const QRect kEllipse(200, 300, 160, 120);

// A light desktop with one dark ellipse on it, or a black one.
void paintRoot(::Display* d, bool withObject) {
    if (withObject)
        capture::test::paintRoot(d, kGround,
                                 {kEllipse.x(), kEllipse.y(), kEllipse.width(), kEllipse.height(), kObject, true});
    else
        capture::test::paintRoot(d, 0);
}

}  // namespace

TEST(X11Launch, TheCutoutCaptureWritesTheSubjectOnATransparentGround) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    ASSERT_NE(user.display(), nullptr);
    paintRoot(user.display(), true);
    capture::test::AppHome h;
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; })) << h.log();

    // Ctrl+Shift+1, then a drag around the ellipse with the light ground about it.
    other.press({XK_Control_L, XK_Shift_L}, XK_1);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command capture.cutout") == 1; })) << h.log();
    capture::test::settleEvents(400);
    user.moveTo(120, 240);
    user.button(true);
    user.moveTo(300, 380);
    user.moveTo(440, 480);
    user.button(false);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "mode=cutout") == 1; })) << h.log() << h.output();

    std::vector<fs::path> saved;
    for (const auto& entry : fs::recursive_directory_iterator(h.home))
        if (entry.path().extension() == ".png" && entry.path().string().find("/Logs/") == std::string::npos &&
            entry.path().string().find("humbnail") == std::string::npos)
            saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << h.log();
    const QImage cut(QString::fromStdString(saved[0].string()));
    ASSERT_FALSE(cut.isNull());
    ASSERT_TRUE(cut.hasAlphaChannel());
    // Cropped to the subject (the default), give or take the soft edge.
    EXPECT_NEAR(cut.width(), kEllipse.width(), 10);
    EXPECT_NEAR(cut.height(), kEllipse.height(), 10);
    const QColor middle = cut.pixelColor(cut.width() / 2, cut.height() / 2);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_EQ(middle.rgb() & 0xFFFFFF, kObject);
    for (QPoint corner : {QPoint(0, 0), QPoint(cut.width() - 1, 0), QPoint(0, cut.height() - 1),
                          QPoint(cut.width() - 1, cut.height() - 1)})
        EXPECT_EQ(cut.pixelColor(corner).alpha(), 0) << "the ground around the ellipse is gone";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
    paintRoot(user.display(), false);
}
