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
#include <optional>
#include <string>
#include <vector>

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

// A window of text, as any application would show it.
class TextWindow : public QWidget {
public:
    explicit TextWindow(std::vector<std::string> lines = {kLines[0], kLines[1]}) : lines_(std::move(lines)) {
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
        for (size_t i = 0; i < lines_.size(); ++i)
            painter.drawText(40, 70 + 70 * int(i), QString::fromStdString(lines_[i]));
    }

private:
    std::vector<std::string> lines_;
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

    void setLanguages(std::vector<std::string> languages) {
        UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        CapturePreferences prefs = CapturePreferences::box(defaults).load();
        prefs.ocrLanguages = std::move(languages);
        CapturePreferences::box(defaults).save(prefs);
    }

    // Starts the application, presses the command's key and drags over the window; answers the
    // "캡처 번역" window that opens.
    std::optional<test::FoundWindow> translateCaptureOf(TextWindow& window, test::X11User& user) {
        if (!test::showUntilExposed(window)) {
            ADD_FAILURE() << "the window never appeared";
            return std::nullopt;
        }
        test::settleEvents(300);
        const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
        app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        EXPECT_GT(app->pid(), 0);
        if (!logged("[app] hot keys registered: ")) {
            ADD_FAILURE() << "the application did not start: " << log();
            return std::nullopt;
        }
        ::Display* d = user.display();
        user.moveTo(20, 20);
        test::chord(d, {XK_Super_L, XK_Alt_L, XK_y});
        if (!logged("[app] command capture.translate", 5000)) {
            ADD_FAILURE() << "Super+Alt+Y did nothing: " << log();
            return std::nullopt;
        }
        test::settleEvents(600);  // the overlay is up and holds the pointer
        user.dragAcross(area);

        std::optional<test::FoundWindow> panel;
        if (!test::waitForEvents(
                [&] { return (panel = test::findWindow(d, DefaultRootWindow(d), "캡처 번역")).has_value(); }, 30000))
            ADD_FAILURE() << "no translation window: " << log();
        return panel;
    }

    test::AppHome h;
    std::unique_ptr<test::Process> app;
};

}  // namespace

TEST_F(X11Translation, TheTranslateCaptureOpensAPanelThatTranslatesTheTextIntoSpanish) {
    TextWindow window;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    test::X11User user(40);
    ::Display* d = user.display();
    const std::optional<test::FoundWindow> panel = translateCaptureOf(window, user);
    ASSERT_TRUE(panel);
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

// With no recognition language chosen, a one-line Korean capture reaches the source pane as that
// line alone: a part of it the layout also gave as a block was once read as a second line, "ko",
// which the reading order set beside it ("… 좋습니다. ko").
TEST_F(X11Translation, AOneLineKoreanCaptureIsTheSourceTextAsItStands) {
    setLanguages({});
    const std::string korean = "오늘은 날씨가 정말 좋습니다.";
    TextWindow window({korean});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    test::X11User user(40);
    const std::optional<test::FoundWindow> panel = translateCaptureOf(window, user);
    ASSERT_TRUE(panel);
    test::settleEvents(500);

    // Into the source pane, left below the picker's row; everything in it onto the clipboard.
    user.moveTo(panel->x + panel->width / 4, panel->y + panel->height / 2);
    user.button(true);
    user.button(false);
    test::settleEvents(300);
    test::chord(user.display(), {XK_Control_L, XK_a});
    test::chord(user.display(), {XK_Control_L, XK_c});
    EXPECT_EQ(clipboardAfter("before"), korean);
    EXPECT_EQ(log().find(korean), std::string::npos) << "the text never reaches the log";
}
