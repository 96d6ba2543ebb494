// The card of the real application under a real pointer on a private X server: dragged inwards
// and onto another program's window, the card hands that program the file's URI as a copy and
// leaves the dock; a double click on the next card opens the capture in its editor window.
//
// The drop target is a window of this test process; its event loop answers the drag protocol
// while the pointer moves, so every wait here keeps it running.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>

#include "Support/AppProcess.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>

namespace fs = std::filesystem;
using capture::test::X11TestServer;

namespace {

struct PrivateServer {
    X11TestServer server{"1920x1080"};
    PrivateServer() { setenv("DISPLAY", server.name().c_str(), 1); }
};
PrivateServer privateServer;

class DropTarget : public QWidget {
public:
    DropTarget() {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drop target"));
        // Left of the first-launch window, which stands in the middle of the screen.
        setGeometry(20, 120, 300, 400);
    }
    QList<QUrl> urls;
    Qt::DropActions offered;
    Qt::DropAction action = Qt::IgnoreAction;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        urls = event->mimeData()->urls();
        offered = event->possibleActions();
        action = event->proposedAction();
        event->acceptProposedAction();
    }
};

// The captures written so far, oldest first.
std::vector<fs::path> captures(const std::string& home) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
        if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("브리스클릿 캡처", 0) == 0)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    return files;
}

// A window's UTF-8 name (_NET_WM_NAME): Korean titles do not survive WM_NAME's Latin-1.
std::string netName(::Display* d, ::Window w) {
    const Atom property = XInternAtom(d, "_NET_WM_NAME", False), type = XInternAtom(d, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// A mapped window whose name is `title`, with its place on the root window.
std::optional<QRect> mappedWindow(::Display* d, const std::string& title) {
    std::function<std::optional<QRect>(::Window)> search = [&](::Window w) -> std::optional<QRect> {
        if (netName(d, w) == title) {
            const bool match = true;
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                int x = 0, y = 0;
                ::Window child = 0;
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                return QRect(x, y, a.width, a.height);
            }
        }
        ::Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
        std::optional<QRect> found;
        for (unsigned i = 0; i < n && !found; ++i) found = search(kids[i]);
        if (kids) XFree(kids);
        return found;
    };
    return search(DefaultRootWindow(d));
}

class X11CardGestures : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        XTestFakeMotionEvent(keys.display(), -1, 900, 300, CurrentTime);
        XSync(keys.display(), False);
        app = std::make_unique<capture::test::Process>(
            std::vector<std::string>{}, home,
            std::vector<std::pair<std::string, std::string>>{
                {"BRISKLET_CAPTURE_HOME", home}, {"HOME", home}, {"XDG_RUNTIME_DIR", runtime()}},
            home + "/app.txt");
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(wait([&] { return log().find("[app] hot keys registered: ") != std::string::npos; })) << log();
    }
    std::string runtime() {
        const std::string dir = home + "/run";
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        return dir;
    }
    std::string log() {
        std::string text;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(home, ec))
            if (entry.path().extension() == ".log" || entry.path().filename() == "app.txt") {
                std::ifstream in(entry.path());
                text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return text;
    }
    static bool wait(const std::function<bool()>& done, int ms = 15000) {
        return capture::test::waitForEvents(done, ms);
    }
    // A whole-screen capture (Ctrl+Shift+3) and the rectangle of its card once it has settled.
    std::optional<QRect> captureAndFindCard(size_t expected) {
        keys.press({XK_Control_L, XK_Shift_L}, XK_3);
        if (!wait([&] { return captures(home).size() == expected; })) return std::nullopt;
        std::optional<QRect> panel;
        // Settled: 4 points inside the bottom right corner.
        if (!wait([&] {
                panel = mappedWindow(privateServer.server.display(), "Brisklet Capture cards");
                return panel && panel->right() == 1920 - 4 - 1 && panel->bottom() == 1080 - 4 - 1;
            }))
            return std::nullopt;
        capture::test::settleEvents(400);  // the newest card's rise into its slot
        return QRect(panel->left() + 16, panel->bottom() + 1 - 16 - 158, 244, 158);
    }

    capture::test::TempDir dir;
    const std::string home = dir.file("home");
    capture::test::OtherClient keys;
    capture::test::X11User pointer{25};
    std::unique_ptr<capture::test::Process> app;
};

}  // namespace

TEST_F(X11CardGestures, ACardDraggedOntoAnotherWindowDeliversItsFilesUriAsACopyAndLeaves) {
    DropTarget target;
    target.show();
    ASSERT_TRUE(wait([&] { return mappedWindow(privateServer.server.display(), "drop target").has_value(); }));
    capture::test::settleEvents(200);
    const QRect targetRect = *mappedWindow(privateServer.server.display(), "drop target");

    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const fs::path file = captures(home).front();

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
    EXPECT_TRUE(wait([&] { return !mappedWindow(privateServer.server.display(), "Brisklet Capture cards"); }, 5000))
        << "the dropped card left the dock";
}

TEST_F(X11CardGestures, ADoubleClickOnACardOpensItsCaptureInTheEditor) {
    const std::optional<QRect> card = captureAndFindCard(1);
    ASSERT_TRUE(card) << log();
    const std::string name = captures(home).front().filename().string();
    const QPoint on(card->center().x(), card->top() + 40);
    pointer.moveTo(on.x() - 10, on.y());
    pointer.moveTo(on.x(), on.y());
    XTestFakeButtonEvent(pointer.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, False, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer.display(), 1, False, CurrentTime);
    XSync(pointer.display(), False);
    EXPECT_TRUE(wait([&] { return mappedWindow(privateServer.server.display(), name).has_value(); }, 10000))
        << "a window titled " << name << "\n" << log();
}
