// The card of the real application under a real pointer on a private X server: dragged inwards
// and onto another program's window, the card hands that program the file's URI as a copy and
// leaves the dock; a double click on the next card opens the capture in its editor window; Ctrl+S
// over the card of an unsaved capture moves it into the capture folder. Without a compositing
// manager a card that comes or goes never shows the dock window's dark ground, nor black where
// the window is not painted yet.
//
// The drop target is a window of this test process; its event loop answers the drag protocol
// while the pointer moves, so every wait here keeps it running.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include "Support/X11DropTarget.h"

#include <algorithm>
#include <filesystem>

#include "Support/X11CardApp.h"
#include "Support/X11TestServer.h"

namespace fs = std::filesystem;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1920x1080");

using X11CardGestures = capture::test::X11CardApp;

// Captures are kept unsaved, so their cards' save moves them into the folder named here.
class X11CardSave : public capture::test::X11CardApp {
protected:
    X11CardSave() {
        defaults = R"({"app.onboardingDone":true,"settings.capture":{"$json":{"save":false,"folder":"file://)" +
                   folder + R"("}}})";
    }
    const std::string folder = dir.file("saved-captures");
};

// Past the onboarding, in the light look, the cards staying until closed.
class X11CardsWithoutCompositor : public capture::test::X11CardApp {
protected:
    X11CardsWithoutCompositor() {
        defaults = R"({"app.onboardingDone":true,"settings.capture":{"$json":{"appearance":"light","cardAutoClose":false}}})";
    }
};

// The pixels of the dock's corner, two cards high, that are neutral greys or darker: what a light
// card becomes where it is laid at part strength over the window's dark ground, or where the
// server shows the window before its paint arrives. On a light desktop a card at rest has them
// only in its letters and symbols.
int darkenedPixels(::Display* d) {
    const QRect corner(1920 - 4 - 276, 1080 - 4 - 16 - 2 * 158 - 10 - 16, 276, 2 * 158 + 10 + 32);
    XImage* image = XGetImage(d, DefaultRootWindow(d), corner.x(), corner.y(), unsigned(corner.width()),
                              unsigned(corner.height()), AllPlanes, ZPixmap);
    if (!image) return -1;
    int count = 0;
    for (int y = 0; y < corner.height(); ++y)
        for (int x = 0; x < corner.width(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
            const int low = std::min({r, g, b}), high = std::max({r, g, b});
            if (high - low <= 10 && high <= 200) ++count;
        }
    XDestroyImage(image);
    return count;
}

// The most such pixels seen while `ms` pass.
int mostDarkenedDuring(::Display* d, int ms) {
    int most = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        most = std::max(most, darkenedPixels(d));
        QCoreApplication::processEvents();
    }
    return most;
}

}  // namespace

TEST_F(X11CardGestures, ACardDraggedOntoAnotherWindowDeliversItsFilesUriAsACopyAndLeaves) {
    // Left of the first-launch window, which stands in the middle of the screen.
    capture::test::DropTarget target(QStringLiteral("drop target"), QRect(20, 120, 300, 400));
    target.show();
    ASSERT_TRUE(wait([&] { return capture::test::mappedWindow(privateServer.server.display(), "drop target").has_value(); }));
    capture::test::settleEvents(200);
    const QRect targetRect = *capture::test::mappedWindow(privateServer.server.display(), "drop target");

    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = capture::test::captures(home).front();

    // Press on the preview, move inwards past 30 points, then across to the target and let go.
    const QPoint start(card->center().x(), card->top() + 40);
    pointer.moveTo(start.x() + 5, start.y());
    pointer.moveTo(start.x(), start.y());
    pointer.button(true);
    for (int dx = 8; dx <= 48; dx += 8) pointer.moveTo(start.x() - dx, start.y());
    const QPoint drop = targetRect.center();
    for (int step = 1; step <= 12; ++step)
        pointer.moveTo(start.x() - 48 + (drop.x() - start.x() + 48) * step / 12, start.y() + (drop.y() - start.y()) * step / 12);
    capture::test::settleEvents(150);
    pointer.button(false);

    ASSERT_TRUE(wait([&] { return !target.urls.isEmpty(); }, 10000)) << log();
    EXPECT_EQ(target.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    EXPECT_EQ(target.offered, Qt::DropActions(Qt::CopyAction)) << "copy is the only operation offered";
    EXPECT_TRUE(fs::exists(file)) << "the card's own file stays where it is";
    EXPECT_TRUE(wait([&] { return !capture::test::mappedWindow(privateServer.server.display(), "Brisklet Capture cards"); }, 5000))
        << "the dropped card left the dock";
}

TEST_F(X11CardGestures, ADoubleClickOnACardOpensItsCaptureInTheEditor) {
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const std::string name = capture::test::captures(home).front().filename().string();
    const QPoint on(card->center().x(), card->top() + 40);
    pointer.moveTo(on.x() - 10, on.y());
    pointer.moveTo(on.x(), on.y());
    XTestFakeButtonEvent(pointer.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, False, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, False, CurrentTime);
    XSync(pointer.display(), False);
    EXPECT_TRUE(wait([&] { return capture::test::mappedWindow(privateServer.server.display(), name).has_value(); }, 10000))
        << "a window titled " << name << "\n" << log();
}

TEST_F(X11CardSave, CtrlSOverTheCardOfAnUnsavedCaptureMovesItIntoTheCaptureFolder) {
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = capture::test::captures(home).front();
    ASSERT_NE(file.parent_path(), fs::path(folder)) << "kept unsaved";
    const fs::path moved = fs::path(folder) / file.filename();
    const auto size = fs::file_size(file);
    pointer.moveTo(card->center().x() - 30, card->center().y());
    pointer.moveTo(card->center().x(), card->center().y());
    // The hover keys are armed once the pointer's arrival has reached the application: pressed
    // again until the file has moved.
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
        keys.press({XK_Control_L}, XK_s);
        saved = wait([&] { return fs::exists(moved); }, 3000);
    }
    ASSERT_TRUE(saved) << log();
    EXPECT_FALSE(fs::exists(file)) << "moved, not copied";
    EXPECT_TRUE(wait([&] { return fs::file_size(moved) == size; }, 5000));
    EXPECT_TRUE(wait([&] { return !capture::test::mappedWindow(privateServer.server.display(), "Brisklet Capture cards"); }, 5000))
        << "the saved card left the dock after its feedback\n" << log();
}

TEST_F(X11CardsWithoutCompositor, ACardRisingAndACardLeavingNeverDarkenToTheDocksGround) {
    ::Display* d = privateServer.server.display();
    privateServer.server.publishBackground(0xe6e6e6);
    const std::optional<QRect> first = captureAndFindCard(1);
    ASSERT_TRUE(first) << log();
    capture::test::settleEvents(500);
    const int oneAtRest = darkenedPixels(d);
    ASSERT_GE(oneAtRest, 0);

    // The second card rises into the slot above the first.
    keys.press({XK_Control_L, XK_Shift_L}, XK_3);
    const int rising = mostDarkenedDuring(d, 1500);
    ASSERT_TRUE(wait([&] { return capture::test::captures(home).size() == 2; })) << log();
    capture::test::settleEvents(600);
    const int twoAtRest = darkenedPixels(d);

    // Closed over its hover keys (Ctrl+W), the first card slides out and the second moves down.
    const size_t held = capture::test::occurrences(log(), "hover keys held: ");
    const QPoint over(first->center().x(), first->center().y());
    pointer.moveTo(over.x() - 30, over.y());
    pointer.moveTo(over.x(), over.y());
    ASSERT_TRUE(wait([&] { return capture::test::occurrences(log(), "hover keys held: ") > held; })) << log();
    capture::test::settleEvents(400);
    const int hovered = darkenedPixels(d);
    keys.press({XK_Control_L}, XK_w);
    const int leaving = mostDarkenedDuring(d, 900);
    capture::test::settleEvents(300);
    pointer.moveTo(200, 200);
    capture::test::settleEvents(500);
    EXPECT_LT(darkenedPixels(d), twoAtRest) << "one card left";

    // A card laid over the dark ground at part strength, or a part of the window shown before it
    // is painted, turns thousands of pixels grey or black; letters and symbols at rest are a few
    // hundred to a thousand.
    const int rest = std::max({oneAtRest, twoAtRest, hovered});
    EXPECT_LE(rising, rest + 400) << "at rest " << oneAtRest << ", " << twoAtRest << ", hovered " << hovered;
    EXPECT_LE(leaving, rest + 400) << "at rest " << oneAtRest << ", " << twoAtRest << ", hovered " << hovered;
}
