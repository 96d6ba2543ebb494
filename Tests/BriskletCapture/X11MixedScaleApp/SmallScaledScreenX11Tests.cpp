// Our windows on a 1920 × 1080 screen at scale 2, through the real application: 960 × 540 points,
// less than the image editor, the video editor or the settings ask for. Each must open whole on
// the screen, its frame inside the root window, and small enough to be shrunk to the screen; a copy
// of the editor laid out in this process at the window's size shows every button inside it, the
// export row included, none squeezed below its own size.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QScrollArea>

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Video/VideoEditorWindow.h"
#include "BriskletCapture/Video/VideoExportBar.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace capture;
using capture::test::X11TestServer;

namespace {

constexpr int kScale = 2, kRootWidth = 1920, kRootHeight = 1080;

// The window manager's frame around a client: _NET_FRAME_EXTENTS (left, right, top, bottom).
QMargins frameExtents(::Display* d, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QMargins m;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        m = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    if (data) XFree(data);
    return m;
}

// The client's smallest size as it told the window manager, in pixels.
QSize minimumHint(::Display* d, ::Window w) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PMinSize)) return {};
    return QSize(hints.min_width, hints.min_height);
}

// What a user must be able to reach: every shown button lies inside `content`, or inside a scroll
// area of it that lies inside.
std::vector<std::string> outOfReach(QWidget* content) {
    std::vector<std::string> out;
    const QRect bounds = content->rect();
    for (QAbstractButton* b : content->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(content)) continue;
        QWidget* shown = b;
        for (QWidget* p = b->parentWidget(); p && p != content; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) shown = scroll;
        const QRect r(shown->mapTo(content, QPoint(0, 0)), shown->size());
        if (!bounds.contains(r))
            out.push_back((b->text().isEmpty() ? b->accessibleName() : b->text()).toStdString() + " at " +
                          std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                          "x" + std::to_string(r.height()));
    }
    return out;
}

class X11SmallScaledScreen : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        server = std::make_unique<X11TestServer>(std::to_string(kRootWidth) + "x" + std::to_string(kRootHeight));
        if (const char* d = getenv("DISPLAY")) previous = d;
        setenv("DISPLAY", server->name().c_str(), 1);
        h.env.emplace_back("QT_SCALE_FACTOR", std::to_string(kScale));
    }
    void TearDown() override {
        if (app && app->pid() > 0) {
            ::kill(app->pid(), SIGTERM);
            app->wait();
        }
        if (previous.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previous.c_str(), 1);
        test::settleEvents(20);
        MainActor::setExecutor(nullptr);
    }

    std::string log() const { return h.log() + h.output(); }

    void start(const std::vector<std::string>& files) {
        app = std::make_unique<test::Process>(files, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app->pid(), 0);
    }

    // The window titled `title` once it has settled, checked to lie whole on the screen and to be
    // shrinkable to it; its client size in points.
    QSize onScreen(const std::string& title) {
        ::Display* d = server->display();
        std::optional<test::FoundWindow> w;
        EXPECT_TRUE(test::waitForEvents([&] { return bool(w = test::findWindow(d, server->root(), title)); }, 20000))
            << "no window " << title << ": " << log();
        if (!w) return {};
        test::settleEvents(1500);
        // A busy machine's window manager may still be placing the frame: looked at again until it
        // stands whole on the screen or the time is up.
        QMargins frame;
        QRect outer;
        auto placed = [&] {
            w = test::findWindow(d, server->root(), title);
            if (!w) return false;
            frame = frameExtents(d, w->window);
            outer = QRect(w->x, w->y, w->width, w->height).marginsAdded(frame);
            return QRect(0, 0, kRootWidth, kRootHeight).contains(outer);
        };
        test::waitForEvents(placed, 5000);
        if (!w) return {};
        EXPECT_TRUE(QRect(0, 0, kRootWidth, kRootHeight).contains(outer))
            << title << ": " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        const QSize minimum = minimumHint(d, w->window);
        EXPECT_LE(minimum.width() + frame.left() + frame.right(), kRootWidth) << title;
        EXPECT_LE(minimum.height() + frame.top() + frame.bottom(), kRootHeight) << title;
        return QSize(w->width / kScale, w->height / kScale);
    }

    // The content of a document window in points: the window less its menu bar.
    static QSize contentOf(QSize window) {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("파일"));
        return QSize(window.width(), window.height() - bar.sizeHint().height());
    }

    std::unique_ptr<X11TestServer> server;
    std::string previous;
    test::AppHome h{R"({"app.onboardingDone":true})"};
    std::unique_ptr<test::Process> app;
};

}  // namespace

TEST_F(X11SmallScaledScreen, TheImageEditorOpensWholeWithEveryButtonInReach) {
    ImageBuffer buffer(1600, 1000);
    buffer.fill({128, 128, 128, 255});
    const Image image(std::move(buffer));
    const std::string picture = h.dir.file("shot.png");
    ASSERT_FALSE(writeFileAtomically(picture, PngCodec::encode(image, PngCodec::Options{})));
    start({picture});
    const QSize window = onScreen("shot.png");
    ASSERT_FALSE(window.isEmpty());
    EXPECT_LE(window.height(), kRootHeight / kScale);

    app::ImageEditorView mirror(Url::fileURL(picture), image, [](const MediaItem&) {}, [] {},
                                app::ImageEditorView::standardOptions());
    mirror.setAttribute(Qt::WA_DontShowOnScreen);
    const QSize content = contentOf(window);
    mirror.resize(content);
    mirror.show();
    test::settleEvents(200);
    EXPECT_LE(mirror.minimumSizeHint().height(), content.height()) << "squeezed below its own size";
    EXPECT_LE(mirror.minimumSizeHint().width(), content.width());
    const std::vector<std::string> missing = outOfReach(&mirror);
    EXPECT_TRUE(missing.empty()) << missing.size() << " out of reach, first " << (missing.empty() ? "" : missing[0]);
}

TEST_F(X11SmallScaledScreen, TheVideoEditorOpensWholeWithItsExportRowInReach) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg makes the movie";
    const std::string movie = h.file("Clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x180:r=10 -t 2 -c:v libx264 -pix_fmt "
                           "yuv420p '" + movie + "'")
                              .c_str()),
              0);
    start({movie});
    const QSize window = onScreen("Clip.mp4");
    ASSERT_FALSE(window.isEmpty());

    app::VideoEditorModel::Services services;
    services.scheduler = std::make_shared<platform::QtScheduler>();
    services.background = std::make_shared<TaskPoolExecutor>();
    services.makeAudioSink = [] { return std::make_unique<app::NullAudioSink>(); };
    app::VideoEditorView mirror(Url::fileURL(movie), [](const MediaItem&) {}, services);
    mirror.setAttribute(Qt::WA_DontShowOnScreen);
    const QSize content = contentOf(window);
    mirror.resize(content);
    mirror.show();
    app::VideoMovieEditor* editor = mirror.movieEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::waitForEvents([&] { return editor->model().source().has_value(); }, 10000));
    test::settleEvents(300);
    EXPECT_LE(mirror.minimumSizeHint().height(), content.height()) << "squeezed below its own size";
    EXPECT_LE(mirror.minimumSize().height(), content.height());
    const std::vector<std::string> missing = outOfReach(&mirror);
    EXPECT_TRUE(missing.empty()) << missing.size() << " out of reach, first " << (missing.empty() ? "" : missing[0]);
    QWidget* exportRow = editor->exportBar();
    const QRect row(exportRow->mapTo(&mirror, QPoint(0, 0)), exportRow->size());
    EXPECT_TRUE(mirror.rect().contains(row)) << row.y() << "+" << row.height() << " of " << content.height();
}

TEST_F(X11SmallScaledScreen, TheSettingsWindowOpensWhole) {
    start({});
    ASSERT_TRUE(test::eventually([&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << log();
    // Started again without files, the application opens its settings.
    test::Process again({}, h.dir.path(), h.env, h.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << h.output();
    const QSize window = onScreen("브리스클릿 캡처 설정");
    EXPECT_FALSE(window.isEmpty());
}

TEST_F(X11SmallScaledScreen, TheHistoryPanelOpensWhole) {
    start({});
    ASSERT_TRUE(test::eventually([&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << log();
    test::OtherClient keys;
    keys.press({XK_Super_L, XK_Alt_L}, XK_h);  // the history's own key
    const QSize panel = onScreen("캡처 기록");
    EXPECT_FALSE(panel.isEmpty());
}
