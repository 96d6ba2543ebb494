// The card's radial menu under a window manager that takes Alt + drag for moving windows (the
// openbox the test script starts): Shift + drag upwards from the card opens the ring all the same,
// and releasing over "JPG" writes the JPEG copy beside the capture.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QImage>

#include "Support/X11CardApp.h"

#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

using X11CardRadial = capture::test::X11CardApp;

// Whether a window manager that follows the desktop conventions runs on this server.
bool windowManagerRuns(::Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

TEST_F(X11CardRadial, AShiftDragToJpgWritesTheJpegCopyWhereTheWindowManagerTakesAltDrags) {
    capture::test::KeyboardTurn turn;
    ASSERT_TRUE(windowManagerRuns(keys.display())) << "the test script starts openbox on this server";
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = capture::test::captures(home).front();
    radialDragUp(QPoint(card->center().x(), card->top() + 60), XK_Shift_L);
    const fs::path copy = file.parent_path() / (file.stem().string() + ".jpg");
    ASSERT_TRUE(wait([&] { return fs::exists(copy); }, 10000)) << log();
    QImage picture;
    ASSERT_TRUE(wait([&] { return picture.load(QString::fromStdString(copy.string()), "JPEG"); }, 5000));
    EXPECT_EQ(picture.size(), QSize(1920, 1080));
    EXPECT_TRUE(fs::exists(file)) << "the capture itself stays";
}
