// The card dock of the real application on a private X server: a screen capture by its hot key
// puts a card window into the corner of the pointer's screen, the next capture leaves that window
// out of its pixels, and the hover copy key over the card puts the card's image on the clipboard,
// read here as another program would read it.
//
// The test moves the pointer and presses keys, so it gets a server of its own (started before the
// Qt application of this test connects to $DISPLAY).
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;
namespace fs = std::filesystem;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1920x1080");

constexpr unsigned long kDesk = 0x3c6e58;

class App {
public:
    explicit App(const std::string& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("BRISKLET_CAPTURE_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0) &&
                entry.rfind("HOME=", 0))
                env.push_back(entry);
        }
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all, fs::perm_options::replace);
        env.push_back("BRISKLET_CAPTURE_HOME=" + home);
        env.push_back("HOME=" + home);
        env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
        std::vector<std::string> argv{BRISKLET_APP_BINARY};
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = home + "/app.txt";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~App() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::string logText(const std::string& home) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
        if (entry.path().extension() == ".log") {
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
    return text;
}

size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Keeps the Qt event loop of this process running (the clipboard is answered from it).
bool eventually(const std::function<bool()>& condition, int ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The captures written so far, oldest first.
std::vector<fs::path> captures(const std::string& home) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
        if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("브리스클릿 캡처", 0) == 0)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    return files;
}

struct Found {
    ::Window window = 0;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
};

// The application's card panel when it is mapped, with its position on the root window.
std::optional<Found> cardPanel(::Display* d) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::function<std::optional<Found>(::Window)> search = [&](::Window w) -> std::optional<Found> {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            const bool match = std::string(name) == "Brisklet Capture cards";
            XFree(name);
            if (match) {
                Found f;
                f.window = w;
                XGetWindowAttributes(d, w, &f.attributes);
                ::Window child = 0;
                XTranslateCoordinates(d, w, root, 0, 0, &f.x, &f.y, &child);
                if (f.attributes.map_state == IsViewable) return f;
                return std::nullopt;
            }
        }
        ::Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
        std::optional<Found> result;
        for (unsigned i = 0; i < n && !result; ++i) result = search(kids[i]);
        if (kids) XFree(kids);
        return result;
    };
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Found> result;
    for (unsigned i = 0; i < count && !result; ++i) result = search(children[i]);
    if (children) XFree(children);
    return result;
}

}  // namespace

TEST(X11QuickAccess, ACaptureShowsItsCardInTheCornerOutOfTheNextCaptureAndTheHoverKeyCopiesIt) {
    X11TestServer& server = privateServer.server;
    server.publishBackground(kDesk);
    capture::test::OtherClient user;
    ASSERT_NE(user.display(), nullptr);
    capture::test::TempDir dir;
    const std::string home = dir.file("home");
    fs::create_directories(home);
    // The pointer's screen is the only one; the card goes to its bottom right corner.
    XTestFakeMotionEvent(user.display(), -1, 300, 300, CurrentTime);
    XSync(user.display(), False);

    App app(home);
    ASSERT_GT(app.pid(), 0);
    auto log = [&] { return logText(home); };
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << log();

    // ⇧⌘3 is Ctrl+Shift+3 here: the whole screen, then a card.
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return cardPanel(server.display()).has_value(); }, 10000)) << log();
    ASSERT_TRUE(eventually([&] { return captures(home).size() == 1; })) << log();
    const fs::path first = captures(home).front();
    // The slide-in ends with the panel 4 points inside the corner of the screen.
    std::optional<Found> panel;
    ASSERT_TRUE(eventually([&] {
        panel = cardPanel(server.display());
        return panel && panel->x + panel->attributes.width == 1920 - 4 &&
               panel->y + panel->attributes.height == 1080 - 4;
    })) << (panel ? std::to_string(panel->x) + "," + std::to_string(panel->y) : std::string("none"));
    // The card: 244 × 158 at 16 points from the panel's bottom and side.
    const QRect card(panel->x + 16, panel->y + panel->attributes.height - 16 - 158, 244, 158);
    XImage* shown = XGetImage(server.display(), server.root(), card.center().x(), card.bottom() - 1, 1, 1,
                              AllPlanes, ZPixmap);
    ASSERT_TRUE(shown);
    const unsigned long barPixel = XGetPixel(shown, 0, 0) & 0xffffff;
    XDestroyImage(shown);
    EXPECT_NE(barPixel, kDesk) << "the card is drawn on the screen";

    // The next capture, of a screen with one more window, sees the desktop where the card is.
    server.makeWindow(X11TestServer::window(100, 100, 300, 200, 0xc03030).title("새 창"));
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return captures(home).size() == 2; })) << log();
    const fs::path second = captures(home).back();
    QImage written;
    ASSERT_TRUE(eventually([&] { return written.load(QString::fromStdString(second.string())); }));
    ASSERT_EQ(written.size(), QSize(1920, 1080));
    int differing = 0;
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.left(); x <= card.right(); ++x)
            if ((written.pixel(x, y) & 0xffffff) != kDesk) ++differing;
    EXPECT_EQ(differing, 0) << "the card is absent from the capture";

    // The application copied the second capture; over the first card (now the lower one) the
    // hover keys act on that one: ⌘C is Ctrl+C.
    auto fileBytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    };
    auto offeredPng = [] {
        const QMimeData* content = QGuiApplication::clipboard()->mimeData();
        return content ? content->data("image/png") : QByteArray();
    };
    const QByteArray secondBytes = fileBytes(second), firstBytes = fileBytes(first);
    ASSERT_FALSE(firstBytes.isEmpty());
    ASSERT_NE(firstBytes, secondBytes);
    ASSERT_TRUE(eventually([&] { return offeredPng() == secondBytes; })) << "the capture itself was copied";
    XTestFakeMotionEvent(user.display(), -1, card.center().x() - 40, card.center().y(), CurrentTime);
    XSync(user.display(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeMotionEvent(user.display(), -1, card.center().x(), card.center().y(), CurrentTime);
    XSync(user.display(), False);
    // The keys are armed once the pointer's arrival has reached the application; a press before
    // that goes nowhere, so it is pressed again until the clipboard changes. (Probing the key with a
    // grab of our own could take it from the application.)
    const unsigned c = user.keycode(XK_c);
    bool copied = false;
    for (int attempt = 0; attempt < 10 && !copied; ++attempt) {
        user.press({XK_Control_L}, XK_c);
        copied = eventually([&] { return offeredPng() == firstBytes; }, 1000);
    }
    EXPECT_TRUE(copied) << "the first capture's own PNG bytes\n" << log();
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->urls().value(0).toLocalFile().toStdString(), first.string());
    // A copied card leaves after its feedback; the keys go with it.
    EXPECT_TRUE(eventually([&] { return user.canGrab(c, ControlMask); }, 5000));
}
