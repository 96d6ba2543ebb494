// The tool commands through the real application on the X server the test script starts: the
// colour sampler over a painted desktop and its colour window, the ruler, editing the
// clipboard's picture, and combining files chosen in the file dialog. What reaches the clipboard
// is read back by xclip, another program.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <thread>

#include "BriskletCapture/Tools/ImageCombiner.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/HistoryRows.h"
#include "Support/X11App.h"
#include "Support/ClipboardReader.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xutil.h>

namespace fs = std::filesystem;

using capture::test::occurrences;
using capture::test::Process;
using capture::test::clipboardText;

namespace {

constexpr unsigned long kGround = 0x3366AA, kRed = 0xFF0000;
constexpr int kRedLeft = 400, kRedTop = 300, kRedSide = 200;

// A blue desktop with one red square on it, or a black one.
void paintRoot(::Display* d, bool withSquare) {
    if (withSquare)
        capture::test::paintRoot(d, kGround, {kRedLeft, kRedTop, kRedSide, kRedSide, kRed, false});
    else
        capture::test::paintRoot(d, 0);
}

size_t windowsTitled(::Display* d, const std::string& title) {
    const auto titles = capture::test::viewableTitles(d);
    return size_t(std::count(titles.begin(), titles.end(), title));
}

// Waits while this process answers the X server: the tests own the clipboard at times, and the
// application reads it.
bool answered(const std::function<bool()>& condition) {
    return capture::test::waitForEvents(condition, 15000);
}

// Windows come and go while their titles are read (a dialog or an overlay closes): an X error for
// a window already gone is no failure, where Xlib's default handler would end the test process.
struct LenientErrors {
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    ~LenientErrors() { XSetErrorHandler(previous); }
};

// The error handler is in place before the application and the test's clients open.
struct Application : LenientErrors, capture::test::X11App {
    using X11App::X11App;
    // A command by its hot key: Super+Alt and a letter (⌃⌥ of the command table).
    void command(KeySym key, const std::string& id, size_t times = 1) {
        other.press({XK_Super_L, XK_Alt_L}, key);
        ASSERT_TRUE(answered([&] { return occurrences(h.log(), "[app] command " + id) == times; })) << h.log();
        capture::test::settleEvents(600);  // the overlays are up and hold the pointer
    }
    void click() {
        user.button(true);
        user.button(false);
    }
    // Before start(): the user's own key for a command.
    void giveKey(const std::string& id, const capture::Shortcut& key) {
        capture::UserDefaults stored(h.home + "/config/Brisklet Capture/defaults.json");
        capture::ShortcutOverrides overrides;
        overrides[id] = capture::ShortcutOverride{key};
        const std::string json = capture::coding::serialize(capture::coding::encode(overrides));
        stored.setData("settings.shortcuts", std::vector<uint8_t>(json.begin(), json.end()));
    }
};

}  // namespace

TEST(X11Tools, AClickOnARedPixelOpensAColourWindowWhoseHexCopyIsFF0000) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Application a;
    ASSERT_NE(a.user.display(), nullptr);
    paintRoot(a.user.display(), true);
    a.start();
    ::Display* d = a.user.display();

    // Esc cancels: the overlay goes and no window opens.
    a.user.moveTo(kRedLeft + 50, kRedTop + 50);
    a.command(XK_c, "tools.color", 1);
    a.user.press(XK_Escape);
    capture::test::settleEvents(400);
    EXPECT_EQ(windowsTitled(d, "화면 색상"), 0u);
    EXPECT_TRUE(a.user.keyboardFree()) << "the sampler let the keyboard go";

    a.user.moveTo(kRedLeft + 50, kRedTop + 50);
    a.command(XK_c, "tools.color", 2);
    a.click();
    ASSERT_TRUE(answered([&] { return windowsTitled(d, "화면 색상") == 1; })) << a.h.log();
    // The window has the focus, and its first button is HEX's.
    capture::test::settleEvents(500);
    a.user.press(XK_space);
    EXPECT_TRUE(answered([&] { return clipboardText(a.h.dir.path()) == "#FF0000"; }))
        << clipboardText(a.h.dir.path());

    // One pixel left of the square is the ground; the right arrow moves the pick onto red.
    a.user.moveTo(kRedLeft - 1, kRedTop + 50);
    a.command(XK_c, "tools.color", 3);
    a.user.press(XK_Right);
    a.click();
    ASSERT_TRUE(answered([&] { return windowsTitled(d, "화면 색상") == 2; })) << "a window for every pick";
    capture::test::settleEvents(500);
    a.user.press(XK_Tab);  // RGB's button
    a.user.press(XK_space);
    EXPECT_TRUE(answered([&] { return clipboardText(a.h.dir.path()) == "rgb(255, 0, 0)"; }))
        << clipboardText(a.h.dir.path());

    EXPECT_EQ(a.h.log().find("FF0000"), std::string::npos) << "picked colours are not logged";
    paintRoot(d, false);
}

TEST(X11Tools, TheRulersDragPutsItsSizeInPointsOnTheClipboard) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Application a;
    a.start();
    a.command(XK_m, "tools.ruler");
    a.user.moveTo(100, 100);
    a.user.button(true);
    a.user.moveTo(160, 150);
    a.user.moveTo(221, 181);
    a.user.button(false);
    EXPECT_TRUE(answered([&] { return clipboardText(a.h.dir.path()) == "121 × 81 pt"; }))
        << clipboardText(a.h.dir.path()) << a.h.log();
    EXPECT_TRUE(answered([&] { return occurrences(a.h.log(), "[notice] 영역 크기를 복사했어요") == 1; })) << a.h.log();
}

TEST(X11Tools, TheClipboardCommandWithAPictureOpensAnEditorAndAddsAHistoryRow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Application a;
    // The command has no key by default: the user gave it Super+Alt+B.
    a.giveKey("tools.clipboard", capture::Shortcut{11, 0x1800, "B"});
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    a.start();
    a.command(XK_b, "tools.clipboard");

    ::Display* d = a.user.display();
    auto editor = [&] {
        for (const std::string& title : capture::test::viewableTitles(d))
            if (title.rfind("브리스클릿 클립보드", 0) == 0 && title.size() > 4 &&
                title.compare(title.size() - 4, 4, ".png") == 0)
                return title;
        return std::string();
    };
    ASSERT_TRUE(answered([&] { return !editor().empty(); })) << a.h.log() << a.h.output();

    // The file in the managed folder, and its row in the history.
    const std::string support = a.h.home + "/data/Brisklet Capture";
    const fs::path file = fs::path(support) / "Captures" / editor();
    ASSERT_TRUE(fs::exists(file)) << file;
    const QImage written(QString::fromStdString(file.string()));
    EXPECT_EQ(written.size(), QSize(64, 48));
    EXPECT_EQ(written.pixelColor(5, 5), QColor(10, 200, 30));
    auto rows = [&] { return capture::test::historyRows(support, editor()); };
    EXPECT_TRUE(answered([&] { return rows() == 1; })) << rows() << a.h.log();
}

namespace {

std::string titleStartingWith(::Display* d, const std::string& prefix, const std::string& suffix) {
    for (const std::string& title : capture::test::viewableTitles(d))
        if (title.rfind(prefix, 0) == 0 && title.size() >= prefix.size() + suffix.size() &&
            title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
            return title;
    return {};
}

}  // namespace

TEST(X11Tools, ThreeFilesChosenInTheDialogAndCombinedOpenTheResultInTheEditorWhoseCopyHasTheLayoutsSize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Application a;
    // The command has no key by default: the user gave it Super+Alt+J.
    a.giveKey("tools.combine", capture::Shortcut{38, 0x1800, "J"});
    // The dialog opens in the capture folder, where the pictures are; the application's working
    // folder holds other pictures of the same names, which must not be taken.
    const std::string folder = a.h.dir.file("캡처 폴더");
    fs::create_directories(folder);
    {
        capture::UserDefaults stored(a.h.home + "/config/Brisklet Capture/defaults.json");
        capture::CapturePreferences::update(stored, [&](capture::CapturePreferences& p) {
            p.folder = capture::Url::fileURL(folder);
        });
    }
    const std::vector<std::pair<std::string, QSize>> pictures = {
        {"a.png", {64, 48}}, {"b.png", {32, 40}}, {"c.png", {48, 24}}};
    std::vector<capture::Url> files;
    for (const auto& [name, size] : pictures) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        files.push_back(capture::Url::fileURL(path));
        QImage decoy(size * 3, QImage::Format_RGB32);
        decoy.fill(QColor(20, 40, 200));
        ASSERT_TRUE(decoy.save(QString::fromStdString(a.h.dir.file(name))));
    }
    a.start();
    ::Display* d = a.user.display();
    a.other.press({XK_Super_L, XK_Alt_L}, XK_j);
    ASSERT_TRUE(answered([&] { return occurrences(a.h.log(), "[app] command tools.combine") == 1; })) << a.h.log();
    capture::test::settleEvents(1500);  // the file dialog is up with its name field focused
    capture::test::typeText(a.other, "\"a.png\" \"b.png\" \"c.png\"");
    a.other.press({}, XK_Return);
    ASSERT_TRUE(answered([&] { return windowsTitled(d, "이미지 합치기") == 1; })) << a.h.log() << a.h.output();
    capture::test::settleEvents(800);
    a.other.press({}, XK_Return);  // "합치기"

    std::string title;
    ASSERT_TRUE(answered([&] { return !(title = titleStartingWith(d, "브리스클릿 합치기", ".png")).empty(); }))
        << a.h.log() << a.h.output();
    EXPECT_TRUE(answered([&] { return windowsTitled(d, "이미지 합치기") == 0; })) << "the options window closed";
    const fs::path captures = fs::path(a.h.home) / "data/Brisklet Capture/Captures";
    const fs::path combined = captures / title;
    ASSERT_TRUE(fs::exists(combined)) << combined;
    // The options window stored what it combined with, and the layout it made is the combiner's.
    const capture::app::ImageCombiner::Plan plan =
        capture::app::ImageCombiner::plan(files, capture::CombineOptions{});
    const QSize expected(int(plan.canvas.width), int(plan.canvas.height));
    EXPECT_EQ(QImage(QString::fromStdString(combined.string())).size(), expected);
    EXPECT_TRUE(answered([&] {
        capture::UserDefaults stored(a.h.home + "/config/Brisklet Capture/defaults.json");
        return stored.data(capture::app::ImageCombiner::kOptionsKey).has_value();
    }));

    // Ctrl+S in the editor writes "<name> 편집.png" beside it, at the same size.
    capture::test::settleEvents(800);
    a.other.press({XK_Control_L}, XK_s);
    const std::string stem = title.substr(0, title.size() - 4);
    const fs::path copy = captures / (stem + " 편집.png");
    ASSERT_TRUE(answered([&] { return fs::exists(copy) && fs::file_size(copy) > 0; })) << a.h.log();
    EXPECT_TRUE(answered([&] { return QImage(QString::fromStdString(copy.string())).size() == expected; }))
        << QImage(QString::fromStdString(copy.string())).size().width();
    // The editor had the combined document, not a flat picture: the copy's sidecar holds the two
    // later files as image items with their pictures.
    const capture::SidecarStore sidecars(a.h.home + "/data/Brisklet Capture/Sidecars");
    std::optional<capture::SidecarPackage> kept;
    ASSERT_TRUE(answered([&] { return bool(kept = sidecars.read(copy.string())); })) << a.h.log();
    const auto& items = kept->manifest.document.annotations;
    ASSERT_EQ(items.size(), 2u);
    for (const capture::Annotation& item : items) {
        EXPECT_EQ(item.kind, capture::AnnotationKind::image);
        ASSERT_TRUE(item.asset);
        EXPECT_EQ(kept->assets.count(*item.asset), 1u);
    }
}
