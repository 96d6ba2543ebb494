// The text capture as a user drives the real application: Ctrl+Shift+2, a drag over a window
// showing Korean and English text, and that text arrives on the clipboard as plain text.
//
// The application takes the keyboard and the pointer, so this program runs its own X server
// (Xvfb with openbox), set up before its Qt application connects to $DISPLAY.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <QWindow>
// zxing before Xlib, whose macros break its headers too.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/QrImages.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

using namespace capture;
namespace fs = std::filesystem;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

const char* const kLines[] = {"브리스클릿 캡처 글자 인식", "Recognise the text of a capture 2026"};

// A window of known content, as any application would show it: two lines of text, or a QR code.
class ContentWindow : public QWidget {
public:
    explicit ContentWindow(QImage code = {}, std::vector<std::string> lines = {kLines[0], kLines[1]})
        : code_(std::move(code)), lines_(std::move(lines)) {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(200, 200, 760, 190);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!code_.isNull()) {
            painter.drawImage(300, 15, code_);
            return;
        }
        QFont font(QStringLiteral("Noto Sans CJK KR"));
        font.setPixelSize(32);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (size_t i = 0; i < lines_.size(); ++i)
            painter.drawText(40, 70 + 70 * int(i), QString::fromStdString(lines_[i]));
    }

private:
    QImage code_;
    std::vector<std::string> lines_;
};

QImage qrCode(const std::string& payload) {
    return test::qrImage(payload, 160, 0);
}

class Application {
public:
    Application(const std::vector<std::pair<std::string, std::string>>& variables, const std::string& output) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : variables) replaced |= entry.rfind(name + "=", 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        std::string binary = BRISKLET_APP_BINARY;
        char* argv[] = {binary.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, cenv.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Application() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            test::settleEvents(50);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::string readLogs(const fs::path& folder) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

// Ctrl+Shift and a key, as one chord.
void chord(::Display* d, KeySym key) {
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                  code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
}

class X11TextCapture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        // A user who has been through the introduction and reads Korean and English.
        const std::string config = home + "/config/Brisklet Capture";
        fs::create_directories(config);
        UserDefaults defaults(config + "/defaults.json");
        defaults.setBool("app.onboardingDone", true);
        CapturePreferences prefs = CapturePreferences::box(defaults).load();
        prefs.ocrLanguages = {"ko-KR", "en-US"};
        CapturePreferences::box(defaults).save(prefs);
    }

    std::string log() {
        std::ifstream in(dir.file("app.txt"));
        std::stringstream output;
        output << in.rdbuf();
        return readLogs(fs::path(home) / "state/Brisklet Capture/Logs") + output.str();
    }

    // Shows the window, starts the application, presses Ctrl+Shift+2 and drags over the window;
    // answers what the clipboard holds afterwards.
    std::string captureTextOf(ContentWindow& window) {
        // The window manager, just started, sometimes misses a first map (X11TestServer maps its
        // own windows again for the same reason).
        auto exposed = [&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); };
        for (int attempt = 0; attempt < 8 && !exposed(); ++attempt) {
            window.hide();
            window.show();
            test::waitForEvents(exposed, 1000);
        }
        EXPECT_TRUE(exposed()) << "the window never appeared";
        test::settleEvents(300);
        const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        app = std::make_unique<Application>(
            std::vector<std::pair<std::string, std::string>>{
                {"BRISKLET_CAPTURE_HOME", home}, {"XDG_RUNTIME_DIR", run}, {"QT_QPA_PLATFORM", "xcb"}},
            dir.file("app.txt"));
        EXPECT_GT(app->pid(), 0);
        if (!test::waitForEvents([&] { return log().find("[app] hot keys registered: ") != std::string::npos; },
                                 15000)) {
            ADD_FAILURE() << "the application did not start: " << log();
            return {};
        }
        test::X11User user(40);
        user.moveTo(20, 20);
        chord(user.display(), XK_2);
        if (!test::waitForEvents([&] { return log().find("[app] command capture.ocr") != std::string::npos; },
                                 5000)) {
            ADD_FAILURE() << "Ctrl+Shift+2 did nothing: " << log();
            return {};
        }
        test::settleEvents(600);  // the overlay is up and holds the pointer
        user.dragAcross(area);

        std::string copied;
        const bool arrived = test::waitForEvents(
            [&] {
                copied = QGuiApplication::clipboard()->text().toStdString();
                return copied != "before" && !copied.empty();
            },
            30000);
        if (!arrived) ADD_FAILURE() << "nothing arrived on the clipboard: " << log();
        return copied;
    }

    test::TempDir dir;
    const std::string home = dir.file("home"), run = dir.file("run");
    std::unique_ptr<Application> app;
};

}  // namespace

TEST_F(X11TextCapture, ControlShift2AndADragCopyTheTextUnderIt) {
    ContentWindow window;
    const std::string copied = captureTextOf(window);
    EXPECT_EQ(copied, std::string(kLines[0]) + "\n" + kLines[1]);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasImage()) << "plain text only";
    EXPECT_NE(log().find("[ocr] copied "), std::string::npos) << log();
    // No notification server on this display: the notice says it instead.
    EXPECT_TRUE(test::waitForEvents([&] { return log().find("[notice] 글자를 복사했어요") != std::string::npos; }, 5000))
        << log();
    EXPECT_EQ(log().find("브리스클릿"), std::string::npos) << "recognised text never reaches the log";
    EXPECT_EQ(log().find("Recognise"), std::string::npos);
}

TEST_F(X11TextCapture, ARegionHoldingAQrCodeCopiesItsPayload) {
    ContentWindow window(qrCode("https://example.com/menu?table=7"));
    EXPECT_EQ(captureTextOf(window), "https://example.com/menu?table=7");
    EXPECT_NE(log().find("1 codes"), std::string::npos) << log();
}

// With no recognition language chosen, each line is read with the languages of its own script: a
// hex id reads exactly (with every fallback language in one model it read as Hangul and digits),
// and a one-line Korean capture gives that one line and nothing invented beside it.
TEST_F(X11TextCapture, WithNoLanguageChosenAHexIdAndAKoreanLineReadExactly) {
    {
        UserDefaults defaults(home + "/config/Brisklet Capture/defaults.json");
        CapturePreferences prefs = CapturePreferences::box(defaults).load();
        prefs.ocrLanguages = {};
        CapturePreferences::box(defaults).save(prefs);
    }
    const std::string id = "cf1c6a44e276", korean = "오늘은 날씨가 정말 좋습니다.";
    ContentWindow window(QImage(), {id, korean});
    EXPECT_EQ(captureTextOf(window), id + "\n" + korean);
}

