// The translate capture as a user drives the real application: the command's key, a drag over a
// window showing English text, and a "캡처 번역" window whose source pane holds the recognised
// text; choosing "Español" and pressing "번역" fills the translation pane, which "번역 복사" puts
// on the clipboard. The translator is this computer's Apertium.
//
// The application takes the keyboard and the pointer, so this program runs its own X server
// (Xvfb with openbox), set up before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <signal.h>

#include <memory>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

using namespace capture;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

const char* const kLines[] = {"The house is very big.", "My brother reads a book."};

// A window of English text, as any application would show it.
class EnglishWindow : public QWidget {
public:
    EnglishWindow() {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(200, 200, 760, 190);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("Noto Sans CJK KR"));
        font.setPixelSize(32);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(40, 70, QString::fromUtf8(kLines[0]));
        painter.drawText(40, 140, QString::fromUtf8(kLines[1]));
    }
};

class X11Translation : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        defaults.setBool("app.onboardingDone", true);
        CapturePreferences prefs = CapturePreferences::box(defaults).load();
        prefs.ocrLanguages = {"en-US"};
        CapturePreferences::box(defaults).save(prefs);
        // The command has no key by default: the user gave it Super+Alt+Y.
        ShortcutOverrides overrides;
        overrides["capture.translate"] = ShortcutOverride{Shortcut{16, 0x1800, "Y"}};
        const std::string json = coding::serialize(coding::encode(overrides));
        defaults.setData("settings.shortcuts", std::vector<uint8_t>(json.begin(), json.end()));
    }
    void TearDown() override {
        if (app && app->pid() > 0) {
            ::kill(app->pid(), SIGTERM);
            app->wait();
        }
    }

    std::string log() const { return h.log() + h.output(); }
    bool logged(const std::string& line, int ms = 15000) {
        return test::waitForEvents([&] { return log().find(line) != std::string::npos; }, ms);
    }
    // What the clipboard holds once it is no longer `before`.
    std::string clipboardAfter(const std::string& before) {
        std::string text;
        test::waitForEvents(
            [&] {
                text = QGuiApplication::clipboard()->text().toStdString();
                return text != before && !text.empty();
            },
            15000);
        return text;
    }

    test::AppHome h;
    std::unique_ptr<test::Process> app;
};

}  // namespace

TEST_F(X11Translation, TheTranslateCaptureOpensAPanelThatTranslatesTheTextIntoSpanish) {
    EnglishWindow window;
    ASSERT_TRUE(test::showUntilExposed(window)) << "the window never appeared";
    test::settleEvents(300);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app->pid(), 0);
    ASSERT_TRUE(logged("[app] hot keys registered: ")) << "the application did not start: " << log();

    test::X11User user(40);
    ::Display* d = user.display();
    user.moveTo(20, 20);
    test::chord(d, {XK_Super_L, XK_Alt_L, XK_y});
    ASSERT_TRUE(logged("[app] command capture.translate", 5000)) << "Super+Alt+Y did nothing: " << log();
    test::settleEvents(600);  // the overlay is up and holds the pointer
    user.moveTo(area.left() + 10, area.top() + 10);
    user.button(true);
    user.moveTo(area.center().x(), area.center().y());
    user.moveTo(area.right() - 10, area.bottom() - 10);
    user.button(false);

    std::optional<test::FoundWindow> panel;
    ASSERT_TRUE(test::waitForEvents(
        [&] { return (panel = test::findWindow(d, DefaultRootWindow(d), "캡처 번역")).has_value(); }, 30000))
        << "no translation window: " << log();
    EXPECT_EQ(panel->width, 720);
    EXPECT_EQ(panel->height, 475);
    test::settleEvents(500);
    EXPECT_EQ(log().find("translated into"), std::string::npos) << "opening translates nothing";

    // The picker has the focus: its last item is "Español"; Tab reaches "번역".
    XSetInputFocus(d, panel->window, RevertToParent, CurrentTime);
    XSync(d, False);
    test::settleEvents(300);
    user.press(XK_End);
    user.press(XK_Tab);
    user.press(XK_space);
    ASSERT_TRUE(logged("[app] translated into es")) << log();

    // "번역 복사", enabled now, is next; then the source pane.
    user.press(XK_Tab);
    user.press(XK_space);
    const std::string spanish = clipboardAfter("before");
    for (const char* word : {"casa", "grande", "hermano", "libro"})
        EXPECT_NE(spanish.find(word), std::string::npos) << word << " in: " << spanish;
    EXPECT_EQ(spanish.find("house"), std::string::npos) << spanish;

    user.press(XK_Tab);
    test::chord(d, {XK_Control_L, XK_a});
    test::chord(d, {XK_Control_L, XK_c});
    EXPECT_EQ(clipboardAfter(spanish), std::string(kLines[0]) + "\n" + kLines[1]) << "the source pane holds the text";

    const std::string written = log();
    EXPECT_EQ(written.find("house"), std::string::npos) << "neither text reaches the log";
    EXPECT_EQ(written.find("casa"), std::string::npos);
}
