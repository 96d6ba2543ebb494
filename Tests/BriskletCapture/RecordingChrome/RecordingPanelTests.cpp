// The panel of all recording chrome: its key handler sees presses first, and an application-modal
// window lets the pointer through it while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "ChromeScreens.h"

using namespace capture;
using namespace capture::app;

namespace {

std::shared_ptr<RecordingScreens> screens() {
    return std::make_shared<RecordingScreens>(test::twoScreens());
}

void type(RecordingPanel& panel, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(panel.windowHandle(), &down);
}

}  // namespace

TEST(RecordingPanel, TheKeyHandlerSeesPressesFirstAndOnlyWhatItRefusesGoesOn) {
    RecordingPanel panel(Rect(100, 100, 300, 60), RecordingPanel::floatingLevel, screens());
    panel.setCanTakeKey(true);
    auto* field = new QLineEdit;
    panel.setContent(field);
    std::vector<uint32_t> seen;
    panel.keyHandler = [&](const platform::KeyPress& key) {
        seen.push_back(key.keyCode);
        return key.keyCode == KeyCodes::escape;
    };
    panel.orderFront();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_NE(panel.windowHandle(), nullptr);
    type(panel, Qt::Key_A, QStringLiteral("a"));
    type(panel, Qt::Key_Escape, QString());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], KeyCodes::escape);
    // The refused "a" reached the field; the handled Escape did not clear or otherwise reach it.
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(panel.frame(), Rect(100, 100, 300, 60));
}

TEST(RecordingPanel, AModalWindowLetsThePointerThroughUntilItCloses) {
    RecordingPanel panel(Rect(0, 0, 1000, 800), RecordingPanel::overlayLevel, screens());
    panel.orderFront();
    QApplication::processEvents();
    EXPECT_FALSE(panel.passesMouseThrough());
    {
        QDialog alert;
        alert.setModal(true);
        alert.show();
        QApplication::processEvents();
        EXPECT_TRUE(panel.passesMouseThrough());
        alert.hide();
        QApplication::processEvents();
    }
    EXPECT_FALSE(panel.passesMouseThrough());
    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(panel.passesMouseThrough());
}
