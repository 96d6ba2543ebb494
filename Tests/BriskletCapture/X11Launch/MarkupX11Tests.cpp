// On-screen markup through the real application: its command by a hot key, a drag for the region,
// a rectangle drawn on the panel over it and the bar's copy, checked on the clipboard; its keys.
#include "Support/X11MarkupApp.h"

using namespace capture::test;

TEST(X11Launch, MarkupDrawsARectangleOverTheRegionAndCopiesTheMarkedCapture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    MarkupApp m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_NO_FATAL_FAILURE(m.open());
    EXPECT_EQ(*m.surface, QRect(200, 300, 300, 200)) << "the panel covers exactly the region";
    QSize barSize;
    const QPoint copy = copyButtonCentre(barSize);
    ASSERT_EQ(m.bar->size(), barSize) << "the bar is laid out as here";
    EXPECT_EQ(m.bar->bottom() + 1, 300 - 4) << "above the region";

    // A rectangle from (250, 350) to (400, 450): 50 by 50 in, 150 by 100.
    m.drag({250, 350}, {400, 450});
    m.click(m.bar->topLeft() + copy);
    const QImage copied = m.copied(1);
    ASSERT_EQ(copied.size(), QSize(300, 200)) << "the clipboard holds the region";
    EXPECT_FALSE(shownWindow(m.display(), capture::app::InlineMarkupSession::kSurfaceTitle))
        << "the panels went";
    // Each edge of the rectangle in the rectangle's colour; the region itself elsewhere.
    for (QPoint edge : {QPoint(50, 100), QPoint(200, 100), QPoint(120, 50), QPoint(120, 150)})
        EXPECT_TRUE(nearColour(copied.pixel(edge), rectangleColour()))
            << edge.x() << "," << edge.y() << ": " << std::hex << (copied.pixel(edge) & 0xFFFFFF);
    for (QPoint ground : {QPoint(120, 100), QPoint(10, 10), QPoint(290, 190)})
        EXPECT_EQ(copied.pixel(ground) & 0xFFFFFF, kGround) << ground.x() << "," << ground.y();
    EXPECT_EQ(occurrences(m.h.log(), "mode=markup"), 1u) << m.h.log();
    m.stop();
}

TEST(X11Launch, MarkupTakesItsKeysCtrlZUndoesAndEscEndsWithNothingWritten) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    MarkupApp m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    QSize barSize;
    const QPoint copy = copyButtonCentre(barSize);

    // Esc, pressed as the user would, ends the markup and writes nothing.
    ASSERT_NO_FATAL_FAILURE(m.open());
    m.drag({250, 350}, {400, 450});
    m.other.press({}, XK_Escape);
    EXPECT_TRUE(waitForEvents(
        [&] { return !shownWindow(m.display(), capture::app::InlineMarkupSession::kSurfaceTitle); }, 5000))
        << "Esc reached the markup";
    settleEvents(300);
    EXPECT_EQ(occurrences(m.h.log(), "mode=markup"), 0u) << m.h.log();

    // Two rectangles, Ctrl+Z takes back the second only.
    ASSERT_NO_FATAL_FAILURE(m.open());
    m.drag({220, 320}, {300, 380});
    m.drag({250, 350}, {400, 450});
    m.other.press({XK_Control_L}, XK_z);
    settleEvents(200);
    m.click(m.bar->topLeft() + copy);
    const QImage copied = m.copied(1);
    ASSERT_EQ(copied.size(), QSize(300, 200));
    EXPECT_TRUE(nearColour(copied.pixel(20, 40), rectangleColour())) << "the first rectangle stays";
    EXPECT_EQ(copied.pixel(200, 100) & 0xFFFFFF, kGround) << "the second was taken back";
    m.stop();
}
