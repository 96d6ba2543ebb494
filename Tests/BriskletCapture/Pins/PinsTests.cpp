// Pinned pictures as the card dock and the shell drive them: made-up screens, a manual scheduler
// for the locked pin's timer, a fake clipboard, a recorded window system (input region, active
// window) and real files in a private folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/Pins/PinController.h"
#include "BriskletCapture/Library/Pins/PinView.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "Support/AppearanceProbe.h"
#include "BriskletCapture/Library/Pins/PinWindow.h"
#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Support/FakeCaptureFolder.h"
#include "Support/FakeHotKeyBackend.h"
#include "Support/FakePasteboard.h"
#include "Support/FakeScreenLocator.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

struct RecordingRevealer : FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

void processEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One 1512 × 982 screen whose top 38 points are the desktop's bar: visible 1512 × 944.
        screens->main = ScreenArea{QRect(0, 0, 1512, 982), QRect(0, 38, 1512, 944)};
        screens->list = {*screens->main};
        screens->pointer = QPoint(700, 500);
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.push_back(title + "|" + detail.value_or(""));
        };
        bus.openEditor = [this](const std::vector<Url>& files) { edited.push_back(files.at(0)); };
        fs::create_directories(folder.path());
        captureFolder.folder = Url::fileURL(folder.path());
        MainActor::setExecutor(mainActor);
        pins = make();
    }
    void TearDown() override {
        pins.reset();
        processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainActor::setExecutor(nullptr);
    }

    // Runs the background work and its answers on the main actor until none is left.
    void finishWork() {
        while (background->drain() + mainActor->drain() > 0) {
        }
    }

    std::shared_ptr<PinController> make() {
        PinServices s;
        s.bus = &bus;
        s.scheduler = scheduler;
        s.preferences = [this] { return prefs; };
        s.screens = screens;
        s.selectionActive = [this] { return selecting; };
        s.reduceMotion = [this] { return reduced; };
        s.pasteboard = &pasteboard;
        s.revealer = revealer;
        s.captureFolder = captureFolder.steps();
        s.background = background;
        s.play = [this](AppSound::Case c) { sounds.push_back(c); };
        s.windowsChanged = [this] { ++windowChanges; };
        s.setInputTransparent = [this](QWidget* w, bool on) {
            inputTransparent[w] = on;
            return true;
        };
        s.activeWindow = [this] { return active; };
        s.activateWindow = [this](uint64_t w) { activated.push_back(w); };
        return PinController::create(std::move(s));
    }

    // A picture file of `w` × `h` pixels; the item was captured at `screenRect` (y up).
    MediaItem image(const std::string& name, int w, int h, std::optional<Rect> screenRect = std::nullopt) {
        const std::string path = files.file(name);
        QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(40, 120, 200));
        // 72 dpi: one pixel per point (Qt writes 96 dpi otherwise, which reads as scale 1.33).
        picture.setDotsPerMeterX(2835);
        picture.setDotsPerMeterY(2835);
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(path);
        item.kind = MediaItem::Kind::image;
        item.pixelSize = Size{double(w), double(h)};
        item.screenRect = screenRect;
        return item;
    }

    PinWindow* pinned(const MediaItem& item, std::optional<Rect> from = std::nullopt) {
        pins->pin(item, from);
        PinWindow* w = pins->window(item.id);
        if (w) w->finishAnimations();
        return w;
    }

    // The window's frame in the screens' y-up points.
    Rect frameOf(PinWindow* w) { return w->frame(); }

    bool press(QWidget* w, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        event.ignore();
        QApplication::sendEvent(w, &event);
        return event.isAccepted();
    }

    static QAction* entry(QMenu* menu, const QString& title) {
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }

    AppBus bus;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<test::FakeScreenLocator> screens = std::make_shared<test::FakeScreenLocator>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    test::FakePasteboard pasteboard;
    test::TempDir files;
    test::TempDir folder;
    CapturePreferences prefs;
    bool selecting = false;
    bool reduced = false;
    test::FakeCaptureFolder captureFolder;
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> mainActor = std::make_shared<ManualExecutor>();
    std::optional<uint64_t> active;
    std::vector<uint64_t> activated;
    std::map<QWidget*, bool> inputTransparent;
    std::vector<std::string> notices;
    std::vector<Url> edited;
    std::vector<AppSound::Case> sounds;
    int windowChanges = 0;
    std::shared_ptr<PinController> pins;
};

// --- pinning ------------------------------------------------------------------------------

TEST_F(PinsTest, PinningTwiceGivesOneWindowAndAClosedPinCanBePinnedAgain) {
    const MediaItem item = image("a.png", 400, 300, Rect{100, 300, 400, 300});
    PinWindow* first = pinned(item);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(pins->count(), 1u);
    EXPECT_EQ(pinned(item), first);
    EXPECT_EQ(pins->count(), 1u);
    EXPECT_TRUE(notices.empty());

    first->close();
    first->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);
    PinWindow* again = pinned(item);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pins->count(), 1u);
    EXPECT_GE(windowChanges, 3) << "shown, gone, shown: window lists are refreshed each time";
}

TEST_F(PinsTest, OpensAtTheCapturesTopLeftAndMovedIntoTheVisibleFrame) {
    // Screen y-up: the main screen is 982 high, its visible frame 0 … 944.
    struct Case {
        const char* what;
        int w, h;
        std::optional<Rect> captured;
        Rect expected;
    };
    const Case cases[] = {
        {"top-left on the capture's", 400, 300, Rect{100, 300, 400, 300}, {100, 300, 400, 300}},
        {"3000 × 2000 moved inside", 3000, 2000, Rect{600, 200, 3000, 2000}, {379, 189, 1133, 755}},
        {"no capture rectangle: centred", 400, 300, std::nullopt, {556, 322, 400, 300}},
    };
    for (const Case& c : cases) {
        PinWindow* w = pinned(image(std::string(c.what) + ".png", c.w, c.h, c.captured));
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(frameOf(w), c.expected) << c.what;
        w->close();
        w->finishAnimations();
    }
}

TEST_F(PinsTest, OnAShorterSecondScreenThePinOpensWhereTheCaptureWas) {
    // Qt's layout: the main screen 1920 × 1080, a 1280 × 1024 one to its right, tops aligned. In
    // the capture's y-up points the second screen spans y 56 … 1080.
    screens->main = ScreenArea{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
    screens->list = {*screens->main, ScreenArea{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
    struct Case {
        const char* what;
        Rect captured;  // y up
        QRect expected;  // Qt
    };
    const Case cases[] = {
        {"where it was", Rect{2000, 680, 400, 300}, QRect(2000, 100, 400, 300)},
        {"sticking out below the second screen", Rect{2000, 0, 400, 300}, QRect(2000, 724, 400, 300)},
        {"sticking out on the right", Rect{3000, 680, 400, 300}, QRect(2800, 100, 400, 300)},
    };
    for (const Case& c : cases) {
        PinWindow* w = pinned(image(std::string(c.what) + ".png", 400, 300, c.captured));
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->geometry(), c.expected) << c.what;
        w->close();
        w->finishAnimations();
    }
}

TEST_F(PinsTest, TheOpeningGrowsOutOfTheCardUnlessMotionIsReduced) {
    const MediaItem item = image("a.png", 400, 300, Rect{100, 300, 400, 300});
    const Rect card{1200, 40, 244, 158};
    pins->pin(item, card);
    PinWindow* w = pins->window(item.id);
    ASSERT_NE(w, nullptr);
    // Before the animation runs: the final size scaled down around the card's centre.
    const Rect start = frameOf(w);
    EXPECT_NEAR(start.midX(), card.midX(), 1);
    EXPECT_NEAR(start.midY(), card.midY(), 1);
    EXPECT_LT(start.width(), 400);
    EXPECT_NEAR(w->windowOpacity(), 0.6, 0.005);
    w->finishAnimations();
    EXPECT_EQ(frameOf(w), (Rect{100, 300, 400, 300}));
    EXPECT_NEAR(w->windowOpacity(), 1, 0.005);
    // Closing shrinks it back into the card.
    w->close();
    EXPECT_TRUE(w->isVisible());
    w->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);

    reduced = true;
    pins->pin(item, card);
    w = pins->window(item.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frameOf(w), (Rect{100, 300, 400, 300})) << "a fade in place";
    EXPECT_NEAR(w->windowOpacity(), 0, 0.005);
    w->finishAnimations();
    EXPECT_NEAR(w->windowOpacity(), 1, 0.005);
    w->close();
    EXPECT_EQ(pins->count(), 0u) << "closing is immediate";
}

TEST_F(PinsTest, ClosingOrLockingWhileItGrowsLeavesNoHalfGrownWindow) {
    const MediaItem item = image("a.png", 400, 300, Rect{100, 300, 400, 300});
    const Rect card{1200, 40, 244, 158};
    pins->pin(item, card);
    PinWindow* w = pins->window(item.id);
    ASSERT_NE(w, nullptr);
    // Locked before the opening ended, the first tick fades the pin under the pointer.
    w->toggleLock();
    screens->pointer = QPoint(300, 500);  // inside the final frame
    scheduler->advance(0.1);
    EXPECT_EQ(frameOf(w), (Rect{100, 300, 400, 300}));
    w->finishAnimations();
    EXPECT_EQ(frameOf(w), (Rect{100, 300, 400, 300}));
    EXPECT_NEAR(w->windowOpacity(), 0.18, 0.005);
    w->close();
    w->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);

    // Unlocked or closed while growing.
    pins->pin(item, card);
    w = pins->window(item.id);
    ASSERT_NE(w, nullptr);
    w->toggleLock();
    w->toggleLock();
    EXPECT_EQ(frameOf(w), (Rect{100, 300, 400, 300}));
    w->close();
    w->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);
    pins->pin(item, card);
    w = pins->window(item.id);
    ASSERT_NE(w, nullptr);
    w->close();
    w->close();  // a second close changes nothing
    w->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);
}

TEST_F(PinsTest, AnUnreadableFileOpensNoWindow) {
    MediaItem item = image("a.png", 10, 10);
    std::ofstream(item.url.path(), std::ios::trunc) << "not a picture";
    pins->pin(item, std::nullopt);
    EXPECT_EQ(pins->count(), 0u);
    EXPECT_EQ(notices, std::vector<std::string>{"고정할 이미지를 열지 못했어요|"});
}

TEST_F(PinsTest, CloseAllClosesEveryPin) {
    for (int i = 0; i < 3; ++i)
        pinned(image("p" + std::to_string(i) + ".png", 300, 200, Rect{100, 100, 300, 200}));
    ASSERT_EQ(pins->count(), 3u);
    std::vector<QPointer<PinWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PinWindow*>(w)) windows.emplace_back(p);
    pins->closeAll();
    EXPECT_EQ(pins->count(), 0u);
    for (auto& w : windows)
        if (w) w->finishAnimations();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto& w : windows) EXPECT_TRUE(w.isNull());
}

// --- keys ---------------------------------------------------------------------------------

TEST_F(PinsTest, KeysChangeOpacityMoveAndZoomAndTheRestIsPassedOn) {
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(press(w, Qt::Key_5, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(w->opacity(), 0.5);
    EXPECT_NEAR(w->windowOpacity(), 0.5, 0.005);
    EXPECT_FALSE(press(w, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier)) << "passed on";
    EXPECT_DOUBLE_EQ(w->opacity(), 0.5);
    EXPECT_TRUE(press(w, Qt::Key_1, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(w->opacity(), 0.1);
    EXPECT_TRUE(press(w, Qt::Key_0, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(w->opacity(), 1);

    const Rect at = frameOf(w);
    EXPECT_TRUE(press(w, Qt::Key_Left, Qt::NoModifier));
    EXPECT_TRUE(press(w, Qt::Key_Up, Qt::ShiftModifier));
    EXPECT_EQ(frameOf(w), at.offsetBy(-1, 10)) << "1 point left, 10 up";
    EXPECT_FALSE(press(w, Qt::Key_Left, Qt::AltModifier));
    EXPECT_EQ(frameOf(w), at.offsetBy(-1, 10));

    EXPECT_TRUE(press(w, Qt::Key_Equal, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 1.25);
    EXPECT_EQ(w->content()->zoomLabel()->text(), QStringLiteral("125%"));
    EXPECT_EQ(frameOf(w).size, at.size) << "without pinGrowsWindow the window keeps its size";
    EXPECT_TRUE(press(w, Qt::Key_Minus, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 1.0);

    EXPECT_TRUE(press(w, Qt::Key_E, Qt::ControlModifier));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], w->item().url);

    EXPECT_TRUE(press(w, Qt::Key_Escape, Qt::NoModifier));
    w->finishAnimations();
    EXPECT_EQ(pins->count(), 0u);
}

TEST_F(PinsTest, WithPinGrowsWindowTheWindowFollowsTheZoomFromItsTopLeft) {
    prefs.pinGrowsWindow = true;
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(press(w, Qt::Key_Equal, Qt::ControlModifier));
    EXPECT_EQ(frameOf(w), (Rect{100, 225, 500, 375}));
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 1.25);
    for (int i = 0; i < 10; ++i) press(w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(frameOf(w), (Rect{100, 420, 240, 180})) << "zooming far out stops at 240 × 180";
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 0.6) << "the zoom that fills the smallest window";
}

TEST_F(PinsTest, AWindowThatFollowsTheZoomNeverOutgrowsTheVisibleFrame) {
    prefs.pinGrowsWindow = true;
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 20; ++i) press(w, Qt::Key_Equal, Qt::ControlModifier);
    // Visible frame 1512 × 944 (y up from the bottom: 0 … 944); 4:3 fits as 1258.67 × 944.
    const Rect f = frameOf(w);
    EXPECT_LE(f.width(), 1512);
    EXPECT_LE(f.height(), 944);
    EXPECT_NEAR(f.height(), 944, 1) << "as large as the frame allows";
    EXPECT_GE(f.minX(), 0);
    EXPECT_GE(f.minY(), 0);
    EXPECT_LE(f.maxX(), 1512);
    EXPECT_LE(f.maxY(), 944);
    EXPECT_NEAR(w->content()->state().zoom(), f.height() / 300, 0.01) << "the zoom derived from the capped window";
}

TEST_F(PinsTest, TheWheelZoomsWithCtrlAndPansWithoutAndAPinchZooms) {
    prefs.pinGrowsWindow = false;
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    PinView* view = w->content();
    auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(200, 150);
        QWheelEvent e(at, view->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(view, &e);
    };
    wheel(QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(view->state().zoom(), 1.1, 1e-9);
    EXPECT_EQ(view->zoomLabel()->text(), QStringLiteral("110%"));
    wheel(QPoint(0, -120), Qt::ControlModifier);
    EXPECT_NEAR(view->state().zoom(), 0.99, 1e-9);
    view->setZoom(2);  // 800 × 600 in 400 × 300: may pan 200 and 150
    wheel(QPoint(0, 120), Qt::NoModifier);
    EXPECT_EQ(view->state().pan(), (Point{0, -20})) << "a notch pans 20 points";
    EXPECT_DOUBLE_EQ(view->state().zoom(), 2);

    QPointingDevice touchpad("touchpad", 1, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                             QInputDevice::Capability::Position, 2, 0);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, &touchpad, 2, QPointF(200, 150), QPointF(200, 150),
                              view->mapToGlobal(QPointF(200, 150)), 0.5, QPointF());
    QApplication::sendEvent(view, &pinch);
    EXPECT_DOUBLE_EQ(view->state().zoom(), 3);
}

// --- actions ------------------------------------------------------------------------------

TEST_F(PinsTest, SavingACopyTakesTheNextFreeNameAndRevealsIt) {
    PinWindow* w = pinned(image("a.png", 40, 30));
    ASSERT_NE(w, nullptr);
    std::ofstream(folder.file("a.png")) << "older";
    std::ofstream(folder.file("a_2.png")) << "older too";
    w->saveCopy();
    EXPECT_EQ(captureFolder.finds(), 0) << "the folder is looked up on the background";
    EXPECT_FALSE(fs::exists(folder.file("a_3.png"))) << "and the copy written there";
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_TRUE(revealer->revealed.empty()) << "the reveal waits for the main actor";
    finishWork();
    ASSERT_TRUE(fs::exists(folder.file("a_3.png")));
    EXPECT_EQ(bytesOf(folder.file("a_3.png")), bytesOf(w->item().url.path()));
    EXPECT_EQ(bytesOf(folder.file("a.png")), "older");
    EXPECT_EQ(bytesOf(folder.file("a_2.png")), "older too");
    ASSERT_EQ(revealer->revealed.size(), 1u);
    EXPECT_EQ(revealer->revealed[0].path(), folder.file("a_3.png"));
    EXPECT_TRUE(notices.empty()) << "nothing is said on success";
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find('.'), entry.path().filename().string().rfind('.'))
            << "no temporary left: " << entry.path();
}

TEST_F(PinsTest, APinClosedWhileItsFolderIsChosenStillSavesItsCopy) {
    PinWindow* w = pinned(image("a.png", 40, 30));
    ASSERT_NE(w, nullptr);
    const std::string original = bytesOf(w->item().url.path());
    QPointer<PinWindow> watched(w);
    captureFolder.mustChoose = true;
    captureFolder.whileChoosing = [&] {
        // As a modal dialog's loop would: "close all pins" arrives and the window goes.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            pins->closeAll();
            if (watched) watched->finishAnimations();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            loop.quit();
        });
        loop.exec();
    };
    w->saveCopy();
    finishWork();
    EXPECT_EQ(captureFolder.asks(), 1);
    EXPECT_TRUE(watched.isNull()) << "the pin went during the dialog";
    ASSERT_TRUE(fs::exists(folder.file("a.png")));
    EXPECT_EQ(bytesOf(folder.file("a.png")), original);
    ASSERT_EQ(revealer->revealed.size(), 1u);
    EXPECT_EQ(revealer->revealed[0].path(), folder.file("a.png"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(PinsTest, ASaveThatCannotHappenSaysSoAndABackedOutChoiceIsSilent) {
    PinWindow* w = pinned(image("a.png", 40, 30));
    ASSERT_NE(w, nullptr);
    captureFolder.error = std::make_exception_ptr(CancellationError());
    w->saveCopy();
    finishWork();
    captureFolder.error = nullptr;
    captureFolder.mustChoose = captureFolder.backsOut = true;
    w->saveCopy();
    finishWork();
    EXPECT_EQ(captureFolder.asks(), 1);
    EXPECT_TRUE(notices.empty());
    captureFolder.mustChoose = captureFolder.backsOut = false;
    captureFolder.error = std::make_exception_ptr(std::runtime_error("폴더를 쓸 수 없어요"));
    w->saveCopy();
    finishWork();
    EXPECT_EQ(notices, std::vector<std::string>{"저장하지 못했어요|폴더를 쓸 수 없어요"});
    captureFolder.error = nullptr;
    notices.clear();
    fs::remove(w->item().url.path());
    w->saveCopy();
    finishWork();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("저장하지 못했어요|", 0), 0u) << notices[0];
    EXPECT_TRUE(revealer->revealed.empty());
}

TEST_F(PinsTest, CopyingPutsThePictureOnTheClipboardOrNamesTheFileThatFailed) {
    PinWindow* w = pinned(image("a.png", 40, 30));
    ASSERT_NE(w, nullptr);
    prefs.copyFileAlongsideImage = true;
    w->copyPin();
    ASSERT_NE(pasteboard.content(), nullptr);
    EXPECT_EQ(pasteboard.content()->data("image/png").toStdString(), bytesOf(w->item().url.path()));
    EXPECT_EQ(pasteboard.content()->urls().value(0).toLocalFile().toStdString(), w->item().url.path());
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::copy});
    EXPECT_EQ(notices, std::vector<std::string>{"복사했어요|"});

    notices.clear();
    fs::remove(w->item().url.path());
    w->copyPin();
    EXPECT_EQ(notices, std::vector<std::string>{"파일을 복사하지 못했어요|a.png"});
}

TEST_F(PinsTest, CopyingTheTextTakesWhatTheRecognizerFound) {
    PinWindow* w = pinned(image("a.png", 40, 30));
    ASSERT_NE(w, nullptr);
    std::string answer;
    bus.recognizeText = [&](const Url&, AppBus::TextCompletion done) { done(answer); };
    w->copyText();
    EXPECT_EQ(pasteboard.writes, 0) << "empty text does nothing";
    EXPECT_TRUE(notices.empty());
    answer = std::string(30, 'x') + std::string(60 * 3 / 3, ' ') + "한글 끝";
    w->copyText();
    ASSERT_NE(pasteboard.content(), nullptr);
    EXPECT_EQ(pasteboard.content()->text().toStdString(), answer);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "글자를 복사했어요|" + QString::fromStdString(answer).left(80).toStdString());
}

TEST_F(PinsTest, AMovedFileIsWhereThePinCopiesFrom) {
    const MediaItem item = image("a.png", 40, 30);
    PinWindow* w = pinned(item);
    ASSERT_NE(w, nullptr);
    const std::string moved = files.file("moved.png");
    fs::rename(item.url.path(), moved);
    pins->fileMoved(item.url, Url::fileURL(moved));
    w->saveCopy();
    finishWork();
    EXPECT_TRUE(fs::exists(folder.file("moved.png")));
    EXPECT_TRUE(notices.empty());
}

// --- menu ---------------------------------------------------------------------------------

TEST_F(PinsTest, TheMenuShowsTheCurrentZoomAndOpacity) {
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    w->content()->state().setZoom(1.37);
    press(w, Qt::Key_7, Qt::ControlModifier);
    std::unique_ptr<QMenu> menu = w->menu();
    QStringList titles;
    for (QAction* a : menu->actions()) titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"확대/축소", "100%로", "불투명도", "-", "복사", "사본 저장", "편집",
                                   "글자 복사", "파일 관리자에서 보기", "-", "잠그기 (클릭 통과)", "닫기"}));
    QMenu* zoom = entry(menu.get(), "확대/축소")->menu();
    QStringList zooms, checked;
    for (QAction* a : zoom->actions()) {
        zooms << a->text();
        if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(zooms,
              (QStringList{"40%", "50%", "75%", "100%", "125%", "137%", "150%", "200%", "400%", "800%"}));
    EXPECT_EQ(checked, QStringList{"137%"});
    QStringList opacities;
    for (QAction* a : entry(menu.get(), "불투명도")->menu()->actions())
        if (a->isChecked()) opacities << a->text();
    EXPECT_EQ(opacities, QStringList{"70%"});

    // Choosing an entry acts; an entry chosen after the window went does nothing.
    entry(zoom, "200%")->trigger();
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 2);
    entry(menu.get(), "잠그기 (클릭 통과)")->trigger();
    EXPECT_TRUE(w->locked());
    EXPECT_EQ(w->menu()->actions().at(10)->text(), QStringLiteral("잠금 풀기"));
    QAction* closeEntry = entry(menu.get(), "닫기");
    closeEntry->trigger();
    w->finishAnimations();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    entry(menu.get(), "복사")->trigger();
    EXPECT_TRUE(notices.empty());
}

// --- lock ---------------------------------------------------------------------------------

TEST_F(PinsTest, ALockedPinLetsClicksThroughFadesUnderThePointerAndKeepsItsUnlockButton) {
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    press(w, Qt::Key_8, Qt::ControlModifier);
    w->toggleLock();
    EXPECT_TRUE(w->locked());
    EXPECT_TRUE(inputTransparent[w]);
    EXPECT_TRUE(w->content()->locked());
    ASSERT_NE(w->lockPanel(), nullptr);
    const QRect g = w->geometry();
    EXPECT_EQ(w->lockPanel()->geometry(), QRect(g.right() + 1 - 48, g.top(), 48, 48));

    // The pointer over the pin: nearly transparent after the next tick.
    screens->pointer = g.center();
    scheduler->advance(0.1);
    w->finishAnimations();
    EXPECT_NEAR(w->windowOpacity(), 0.18, 0.005);
    screens->pointer = QPoint(5, 5);
    scheduler->advance(0.1);
    w->finishAnimations();
    EXPECT_NEAR(w->windowOpacity(), 0.8, 0.005);
    // In and out again within one fade: the fade turns round at the next tick instead of ending
    // at the alpha the pointer has already left.
    screens->pointer = g.center();
    scheduler->advance(0.1);
    screens->pointer = QPoint(5, 5);
    scheduler->advance(0.1);
    w->finishAnimations();
    EXPECT_NEAR(w->windowOpacity(), 0.8, 0.005);
    // The unlock button follows the pin.
    w->move(w->pos() + QPoint(30, 20));
    scheduler->advance(0.1);
    EXPECT_EQ(w->lockPanel()->geometry().topLeft(),
              QPoint(w->geometry().right() + 1 - 48, w->geometry().top()));
    // Gestures change nothing while locked.
    w->content()->scrolled({0, 10}, true);
    EXPECT_DOUBLE_EQ(w->content()->state().zoom(), 1);

    w->toggleLock();
    EXPECT_FALSE(w->locked());
    EXPECT_FALSE(inputTransparent[w]);
    processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->lockPanel(), nullptr);
    EXPECT_NEAR(w->windowOpacity(), 0.8, 0.005);
    screens->pointer = g.center();
    scheduler->advance(0.5);
    EXPECT_NEAR(w->windowOpacity(), 0.8, 0.005) << "the timer stopped";
}

TEST_F(PinsTest, ControlsShowOnHoverButNotWhileLockedOrSelecting) {
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    PinView* view = w->content();
    EXPECT_EQ(view->controlsAlpha(), 0);
    auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    view->hoverChanged(true);
    settle();
    EXPECT_EQ(view->controlsAlpha(), 1);
    EXPECT_TRUE(view->copyButton()->isVisible());
    // In the corners and along the bottom of the 400 × 300 pin, each at its own size.
    EXPECT_EQ(view->closeButton()->geometry(), QRect(8, 8, 24, 24));
    EXPECT_EQ(view->lockButton()->geometry(), QRect(368, 8, 24, 24));
    EXPECT_EQ(view->zoomLabel()->geometry(), QRect(36, 10, 46, 20));
    EXPECT_EQ(view->copyButton()->geometry(), QRect(8, 268, 24, 24));
    EXPECT_EQ(view->handle()->geometry(), QRect(180, 270, 40, 20));
    view->hoverChanged(false);
    settle();
    EXPECT_EQ(view->controlsAlpha(), 0);
    EXPECT_FALSE(view->closeButton()->isVisible()) << "an invisible control takes no click";

    selecting = true;
    view->hoverChanged(true);
    settle();
    EXPECT_EQ(view->controlsAlpha(), 0);
    selecting = false;
    w->toggleLock();
    view->hoverChanged(true);
    settle();
    EXPECT_EQ(view->controlsAlpha(), 0);
    w->toggleLock();

    // Below 150 points the copy and edit buttons stay out even on hover.
    w->resize(140, 200);
    view->hoverChanged(true);
    settle();
    EXPECT_TRUE(view->closeButton()->isVisible());
    EXPECT_FALSE(view->copyButton()->isVisible());
    EXPECT_FALSE(view->editButton()->isVisible());
    w->resize(150, 200);
    EXPECT_TRUE(view->copyButton()->isVisible());
}

TEST_F(PinsTest, TheKeyboardGoesBackToTheProgramTheUserCameFrom) {
    PinWindow* w = pinned(image("a.png", 400, 300, Rect{100, 300, 400, 300}));
    ASSERT_NE(w, nullptr);
    active = 0x1234567;
    w->claimKeyForInteraction();
    EXPECT_EQ(w->previousWindow(), std::optional<uint64_t>(0x1234567));
    processEvents();
    ASSERT_TRUE(w->isActiveWindow());
    w->content()->hoverChanged(false);
    EXPECT_EQ(activated, std::vector<uint64_t>{0x1234567}) << "the pointer left: the keyboard goes back";
    EXPECT_EQ(w->previousWindow(), std::nullopt);
    w->content()->hoverChanged(false);
    EXPECT_EQ(activated.size(), 1u) << "once";
    // A window manager that focuses on click gives the pin the keyboard before the press arrives:
    // the program that was active when the pointer came in is the one to go back to.
    active = 0xabcdef;
    w->content()->hoverChanged(true);
    active = uint64_t(w->winId());
    w->claimKeyForInteraction();
    EXPECT_EQ(w->previousWindow(), std::optional<uint64_t>(0xabcdef));
    w->content()->hoverChanged(false);
    EXPECT_EQ(activated, (std::vector<uint64_t>{0x1234567, 0xabcdef}));

    // Another window has the keyboard; during a selection a click on the pin does not take it.
    QWidget other;
    other.show();
    other.activateWindow();
    processEvents();
    ASSERT_FALSE(w->isActiveWindow());
    selecting = true;
    active = 0x7654321;
    w->claimKeyForInteraction();
    processEvents();
    EXPECT_FALSE(w->isActiveWindow()) << "no key focus during a selection";
    EXPECT_EQ(w->previousWindow(), std::nullopt);
    selecting = false;
    w->toggleLock();
    w->claimKeyForInteraction();
    processEvents();
    EXPECT_FALSE(w->isActiveWindow()) << "nor while locked";
}

// --- the cards ----------------------------------------------------------------------------

TEST_F(PinsTest, TheCardsPinActionOpensAPinInsteadOfTheNotAvailableNotice) {
    auto keys = std::make_shared<GlobalShortcuts>(std::make_shared<test::FakeHotKeyBackend>(),
                                                  GlobalShortcuts::Options{});
    QuickAccess::Services services;
    services.bus = &bus;
    services.clock = scheduler->clock();
    services.scheduler = scheduler;
    services.preferences = [this] { return prefs; };
    services.screens = screens;
    services.shortcuts = [keys] { return keys.get(); };
    services.selectionActive = [] { return false; };
    services.reduceMotion = [] { return true; };
    services.pasteboard = &pasteboard;
    services.pins = pins;
    services.play = [](AppSound::Case) {};
    services.thumbnail = [](const MediaItem&, int, std::function<void(std::optional<Image>)> done) {
        done(std::nullopt);
    };
    auto quick = QuickAccess::create(std::move(services));
    const MediaItem item = image("card.png", 400, 300, Rect{100, 300, 400, 300});
    quick->show(item);
    ASSERT_EQ(quick->cards().size(), 1u);
    quick->perform(CardAction::pin, *quick->cards().front());
    EXPECT_EQ(quick->pinCount(), 1u);
    ASSERT_NE(pins->window(item.id), nullptr);
    EXPECT_TRUE(pins->window(item.id)->isVisible());
    EXPECT_TRUE(notices.empty()) << notices.front();
    quick->closeAllPins();
    EXPECT_EQ(quick->pinCount(), 0u);
    quick.reset();
    processEvents();
}

}  // namespace

// The pin's border is laid out from pieces of one small stroked shape: over a clear picture the
// view shows exactly the window's rounded rectangle stroked at 0.18 (corners, edges, no seams),
// at sizes with odd and even sides.
TEST(PinBorder, IsTheStrokedRoundedRectangleOfTheWindow) {
    QImage clear(400, 300, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    for (QSize size : {QSize(333, 211), QSize(240, 180), QSize(24, 24)}) {
        capture::app::PinView view(clear, capture::Size{400, 300}, nullptr);
        view.resize(size);
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        view.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());  // the view alone, no controls
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            QColor border = view.palette().color(QPalette::WindowText);
            border.setAlphaF(0.18f);
            p.setPen(QPen(border, 1));
            p.drawRoundedRect(QRectF(QPoint(), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                differing += std::abs(qAlpha(a) - qAlpha(b)) > 1 || std::abs(qRed(a) - qRed(b)) > 1 ||
                             std::abs(qGreen(a) - qGreen(b)) > 1 || std::abs(qBlue(a) - qBlue(b)) > 1;
            }
        EXPECT_EQ(differing, 0) << size.width() << "x" << size.height();
        EXPECT_GT(qAlpha(shown.pixel(size.width() / 2, 0)), 0) << "the top edge is drawn";
        EXPECT_GT(qAlpha(shown.pixel(size.width() - 1, size.height() / 2)), 0) << "the right edge is drawn";
    }
}

namespace {

int triangle(int v) {
    v %= 510;
    return v < 256 ? v : 509 - v;
}

// Smooth ramps (a few levels a pixel, no jumps): two interpolations of it agree within a level or
// two, while a picture put half a pixel off differs by several.
QImage ramps(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(triangle(x * 6), triangle(y * 5), triangle((x + 2 * y) * 3)));
    return image;
}

// What Qt's painter draws for the view at `at` in a canvas: the picture scaled into its rectangle
// and clipped to the rounded window, then the border stroked over it.
QImage painted(capture::app::PinView& view, QSize canvas, QImage::Format format, QPoint at, QColor fill) {
    QImage out(canvas, format);
    out.fill(fill);
    QPainter p(&out);
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, view.width(), view.height()), 10, 10);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !view.state().nearestNeighbour());
    const Rect r = view.state().imageRect({double(view.width()), double(view.height())});
    p.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), view.image());
    p.setClipping(false);
    QColor border = view.palette().color(QPalette::WindowText);
    border.setAlphaF(0.18f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0, 0, view.width(), view.height()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    return out;
}

int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                     std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

// An opaque picture is written straight into the pixels being painted instead of through Qt's
// painter; what shows is what the painter draws, in either kind of window surface, wherever the
// view lies in it and for any exposed part.
TEST(PinPicture, ShowsWhatQtsPainterDraws) {
    struct Case {
        double zoom;
        QPointF pan;  // wheel deltas
        const char* what;
    };
    const Case cases[] = {
        {0.6, {}, "filling the window, a little cut off above and below"},
        {0.45, {}, "smaller than the window, at half-pixel edges"},
        {1.37, {-33.3, 21.7}, "enlarged and panned"},
        {2.99, {40, -30}, "just below the blocks"},
        {3.5, {-61.5, 12.25}, "blocks"},
    };
    const QSize canvas(320, 220);
    const QPoint at(7, 5);
    for (const Case& k : cases)
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            capture::app::PinView view(ramps(500, 340), capture::Size{500, 340}, nullptr);
            view.resize(300, 200);
            view.setZoom(k.zoom);
            view.scrolled(k.pan, false);
            const QColor fill = format == QImage::Format_RGB32 ? QColor(90, 90, 90) : QColor(Qt::transparent);
            const QImage expected = painted(view, canvas, format, at, fill);
            QImage shown(canvas, format);
            shown.fill(fill);
            view.render(&shown, at, QRegion(), QWidget::RenderFlags());
            // The picture's own edges are left out where they cross the window: Qt blends the
            // fraction of a pixel the rectangle covers, the view takes a pixel whose centre it covers.
            const Rect r = view.state().imageRect({300, 200});
            const QRectF edges = QRectF(r.minX(), r.minY(), r.width(), r.height()).translated(at);
            const bool blocks = view.state().nearestNeighbour();
            int differing = 0, compared = 0;
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x) {
                    const QRectF pixel(x, y, 1, 1);
                    if (pixel.intersects(edges) && !edges.adjusted(1, 1, -1, -1).contains(pixel)) continue;
                    QRgb want = expected.pixel(x, y);
                    if (blocks) {
                        // Qt's painter rounds the blocks' rectangle to whole pixels first; the view
                        // shows the picture's pixel under each pixel's centre. The frame (border
                        // and corners) over the blocks is left to the smooth cases.
                        const QPoint inView = QPoint(x, y) - at;
                        if (!view.rect().contains(inView)) continue;
                        if (!view.rect().adjusted(11, 1, -11, -1).contains(inView) &&
                            !view.rect().adjusted(1, 11, -1, -11).contains(inView))
                            continue;
                        const QPointF centre = QPointF(x + 0.5, y + 0.5) - edges.topLeft();
                        want = view.image().pixel(int(std::floor(centre.x() / k.zoom)),
                                                  int(std::floor(centre.y() / k.zoom)));
                    }
                    ++compared;
                    differing += channelGap(shown.pixel(x, y), want) > (blocks ? 0 : 2);
                }
            EXPECT_EQ(differing, 0) << k.what << " format " << format;
            EXPECT_GT(compared, 300 * 200 * 8 / 10);
            EXPECT_EQ(shown.pixel(3, 3), fill.rgba()) << "outside the view nothing changed";
            EXPECT_EQ(shown.pixel(at.x(), at.y()), fill.rgba()) << "outside the rounded corner nothing shows";
        }
}

TEST(PinPicture, AnExposedPartIsAllThatChanges) {
    capture::app::PinView view(ramps(500, 340), capture::Size{500, 340}, nullptr);
    view.resize(300, 200);
    view.setZoom(0.6);
    const QPoint at(7, 5);
    const QColor fill(200, 30, 30);
    const QImage expected = painted(view, QSize(320, 220), QImage::Format_RGB32, at, fill);
    // A control's corner and a piece of the window's left side.
    const QRegion exposed = QRegion(QRect(0, 0, 40, 30)) + QRegion(QRect(0, 100, 25, 20));
    QImage shown(320, 220, QImage::Format_RGB32);
    shown.fill(fill);
    view.render(&shown, at, exposed, QWidget::RenderFlags());
    const QRegion changed = exposed.translated(at);
    int outside = 0, inside = 0;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 320; ++x) {
            if (!changed.contains(QPoint(x, y)))
                outside += shown.pixel(x, y) != fill.rgb();
            else
                inside += channelGap(shown.pixel(x, y), expected.pixel(x, y)) > 2;
        }
    EXPECT_EQ(outside, 0) << "pixels outside the exposed part were written";
    EXPECT_EQ(inside, 0);
    EXPECT_NE(shown.pixel(at.x() + 20, at.y() + 20), fill.rgb()) << "the exposed part shows the picture";
}

// A pin open while the look changes repaints as one pinned in the new look.
TEST_F(PinsTest, AnOpenPinRestylesAtOnceWhenTheLookChanges) {
    namespace probe = test::AppearanceProbe;
    Appearance::apply(AppearanceMode::light);
    PinWindow* open = pinned(image("a.png", 300, 200, Rect{100, 300, 300, 200}));
    ASSERT_NE(open, nullptr);
    Appearance::apply(AppearanceMode::dark);
    PinWindow* fresh = pinned(image("b.png", 300, 200, Rect{500, 300, 300, 200}));
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(open->size(), fresh->size());
    const QImage seen = probe::render(open), expected = probe::render(fresh);
    EXPECT_EQ(probe::faint(open, seen, 3.0), "");
    const probe::Difference d = probe::difference(seen, expected, probe::labels(open), probe::labels(fresh));
    EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(open, d.first);
    Appearance::apply(AppearanceMode::light);
}
