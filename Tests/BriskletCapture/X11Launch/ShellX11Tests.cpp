// The shell of the real application on the X server: the what's-new window, the document
// windows' menus and keys, the start-up clean-up of unsaved captures, and settings that the next
// capture follows.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <fstream>
#include <map>

#include "BriskletCapture/AppDependencies.h"
#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "BriskletCapture/Shell/StatusMenuModel.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "Support/FakeHotKeyBackend.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/MenuBarMirror.h"
#include "Support/SettingsMirror.h"
#include "Support/AppProcess.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/EventLoopWait.h"
#include "Support/WindowShortcuts.h"
#include "CaptureCore/Tools/ColorFormats.h"
#include <QApplication>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::readAll;

namespace {

std::string property(Display* d, Window w, const char* name) {
    Atom atom = XInternAtom(d, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(d, w, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        value.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return value;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

// Every window of the tree under `root` that `accept` takes, depth first.
void collect(Display* d, Window root, const std::function<bool(Window)>& accept, std::vector<Window>& out) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        if (accept(children[i])) out.push_back(children[i]);
        collect(d, children[i], accept, out);
    }
    if (children) XFree(children);
}

// The viewable window titled `title`, or 0. Windows come and go during the walk: their errors
// are ignored.
Window titled(Display* d, const std::string& title) {
    XErrorHandler previous = XSetErrorHandler(capture::test::recordError);
    std::vector<Window> found;
    collect(
        d, DefaultRootWindow(d),
        [&](Window w) { return property(d, w, "_NET_WM_NAME") == title && viewable(d, w); }, found);
    XSync(d, False);
    XSetErrorHandler(previous);
    return found.empty() ? 0 : found.front();
}

// Viewable menus that pop up from a menu bar.
std::vector<Window> openMenuWindows(Display* d) {
    XErrorHandler previous = XSetErrorHandler(capture::test::recordError);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom dropdown = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
    std::vector<Window> found;
    collect(
        d, DefaultRootWindow(d),
        [&](Window w) {
            if (!viewable(d, w)) return false;
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool menu = false;
            if (XGetWindowProperty(d, w, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
                    Success &&
                data && format == 32) {
                const Atom* types = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i) menu |= types[i] == dropdown;
            }
            if (data) XFree(data);
            return menu;
        },
        found);
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

size_t openMenus(Display* d) { return openMenuWindows(d).size(); }

// The height of the one open menu, or 0.
int openMenuHeight(Display* d) {
    const std::vector<Window> menus = openMenuWindows(d);
    XWindowAttributes attributes;
    if (menus.size() != 1 || !XGetWindowAttributes(d, menus.front(), &attributes)) return 0;
    return attributes.height;
}

void click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void focus(Display* d, Window w) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

using Home = capture::test::AppHome;

// What the installed desktop entry names as the windows' class.
std::string startupWMClass() {
    std::ifstream in(std::string(BRISKLET_SOURCE_DIR) + "/data/brisklet-capture.desktop");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
    return {};
}

}  // namespace

TEST(X11Shell, WhatsNewShowsAfterAnUpdateAndClosesWithEsc) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    ASSERT_NE(user.display(), nullptr);
    Home h(R"({"app.onboardingDone":true,"app.lastVersion":"0.0.1"})");
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);

    Window whatsNew = 0;
    ASSERT_TRUE(eventually([&] { return (whatsNew = titled(user.display(), "새 기능")) != 0; }))
        << h.log() << h.output();
    focus(user.display(), whatsNew);
    user.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return titled(user.display(), "새 기능") == 0; }, std::chrono::seconds(5)))
        << "Esc closes the window";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, ADocumentWindowHasTheApplicationMenusAndClosesWithCtrlW) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    const std::string image = h.dir.file("shot.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));

    Process app({image}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = titled(d, "shot.png")) != 0; })) << h.log() << h.output();

    // The desktop entry's StartupWMClass names these windows.
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(d, window, &hint));
    const std::string windowClass = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    EXPECT_EQ(windowClass, startupWMClass());

    // The first menu's title sits at the window's top-left corner: a click opens it.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(openMenus(d), 0u);
    click(d, x + 20, y + 10);
    EXPECT_TRUE(eventually([&] { return openMenus(d) == 1; }, std::chrono::seconds(5))) << "a menu bar";
    user.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return openMenus(d) == 0; }, std::chrono::seconds(5)));

    focus(d, window);
    user.press({XK_Control_L}, XK_w);
    EXPECT_TRUE(eventually([&] { return titled(d, "shot.png") == 0; }, std::chrono::seconds(5)))
        << "Ctrl+W closes the window";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, AGifOpenedFromTheFileManagerIsResizedToHalfWithItsFrames) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    const std::string gif = h.dir.file("anim.gif");
    {
        capture::GifWriter writer(gif, 200, 120, 0);
        for (int i = 0; i < 4; ++i) {
            capture::ImageBuffer b(200, 120);
            b.fill(capture::PixelBGRA{uint8_t(60 * i), 90, 200, 255});
            writer.addFrame(capture::Image(std::move(b)), 0.1 * (i + 1));
        }
        writer.finish();
    }
    // "Open with" hands the file over as an argument.
    Process app({gif}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = titled(d, "anim.gif")) != 0; })) << h.log() << h.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the header is read, 50 % stands ready
    focus(d, window);
    user.press({}, XK_Return);
    const std::string copy = h.dir.file("anim_resized.gif");
    ASSERT_TRUE(eventually([&] { return fs::exists(copy); }, std::chrono::seconds(10))) << h.log() << h.output();
    ASSERT_TRUE(eventually([&] { return capture::GifAnimation::info(copy).has_value(); }));
    EXPECT_EQ(*capture::GifAnimation::info(copy), (capture::GifAnimation::Info{100, 60, 4, 0}));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, OldUnsavedCapturesAreCleanedAtLaunchByTheHistorysRetention) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    // Ten days kept: an eleven-day-old capture goes, a nine-day-old one stays.
    Home h(R"({"app.onboardingDone":true})");
    {
        capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        const std::string history = R"({"retentionDays":10})";
        defaults.setData("settings.history", std::vector<uint8_t>(history.begin(), history.end()));
    }
    const fs::path captures = fs::path(h.home) / "data/Brisklet Capture/Captures";
    fs::create_directories(captures / "2026/12");
    auto make = [&](const fs::path& file, int daysOld) {
        std::ofstream(file) << "capture";
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld));
    };
    make(captures / "old.png", 11);
    make(captures / "2026/12/older.png", 40);
    make(captures / "recent.png", 9);

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    EXPECT_TRUE(eventually([&] { return !fs::exists(captures / "old.png"); })) << h.log() << h.output();
    EXPECT_TRUE(eventually([&] { return !fs::exists(captures / "2026"); })) << "emptied folders go too";
    EXPECT_TRUE(fs::exists(captures / "recent.png"));
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "cleaned 2 old managed captures") == 1; }))
        << h.log();

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, WhatAnEarlierRunLeftUnfinishedInTheWorkingFolderIsClearedAtLaunch) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    Home h(R"({"app.onboardingDone":true})");
    const fs::path working = fs::path(h.home) / "data/Brisklet Capture/Working";
    fs::create_directories(working);
    auto make = [&](const fs::path& file, std::chrono::hours age) {
        std::ofstream(file) << "movie";
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    };
    make(working / "0F1E2D3C-0000-0000-0000-000000000001.mp4", std::chrono::hours(26));
    make(working / "0F1E2D3C-0000-0000-0000-000000000002.gif", std::chrono::hours(2));
    const fs::path kept = fs::path(h.dir.path()) / "kept.mp4";
    make(kept, std::chrono::hours(48));
    fs::create_symlink(kept, working / "link.mp4");

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    EXPECT_TRUE(eventually([&] { return !fs::exists(working / "0F1E2D3C-0000-0000-0000-000000000001.mp4"); }))
        << "nothing in it plays\n" << h.log() << h.output();
    // An earlier run's, however young: no task of this run owns it.
    EXPECT_TRUE(eventually([&] { return !fs::exists(working / "0F1E2D3C-0000-0000-0000-000000000002.gif"); }));
    EXPECT_TRUE(fs::is_symlink(working / "link.mp4")) << "a link is never followed or removed";
    EXPECT_TRUE(fs::exists(kept));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

namespace {

class OneItemSource : public capture::app::StatusMenuSource {
public:
    std::vector<capture::app::MenuItem> statusMenuItems() override {
        capture::app::MenuItem area;
        area.title = "영역 캡처";
        area.id = "capture.area";
        area.action = capture::app::MenuAction::command;
        area.symbol = "rectangle.dashed";
        return {area};
    }
    std::vector<capture::app::MenuItem> captureMenuItems() override { return statusMenuItems(); }
    std::vector<capture::app::MenuItem> recordingMenuItems() override { return {}; }
    capture::app::StatusIconInputs statusIconInputs() override { return {}; }
    void runCommand(const std::string&) override {}
    void performMenuAction(capture::app::MenuAction) override {}
};

}  // namespace

TEST(X11Shell, TheProductionWiringGivesMenuItemsTheirImagesAndHasTheCleanUp) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::TempDir home;
    setenv("BRISKLET_CAPTURE_HOME", home.path().c_str(), 1);
    capture::app::AppDependencies deps = capture::app::BriskletCaptureApp::productionDependencies();
    EXPECT_TRUE(deps.cleanupUnsavedCaptures) << "the start-up clean-up has its function";
    EXPECT_TRUE(deps.sidecarsFileMoved) << "a renamed file takes its edit sidecar along";
    EXPECT_TRUE(deps.keepUnsavedEdits) << "quitting keeps unsaved editing sessions";
    ASSERT_NE(deps.windows, nullptr);
    EXPECT_TRUE(deps.windows->hasTranslation()) << "the translate capture ends in a translation window";
    EXPECT_NE(deps.updater, nullptr) << "the tray's and the settings' update checks have an updater";

    auto* status = dynamic_cast<capture::app::StatusItemController*>(deps.statusMenu.get());
    ASSERT_NE(status, nullptr);
    auto source = std::make_shared<OneItemSource>();
    status->attach(source);
    status->rebuildStatusMenu();
    ASSERT_EQ(status->statusMenu()->actions().size(), 1);
    EXPECT_FALSE(status->statusMenu()->actions()[0]->icon().isNull()) << "the tray menu's item has its image";
    unsetenv("BRISKLET_CAPTURE_HOME");
}

namespace {

// Where the screen capture's key cap sits in a settings window opened on the shortcut pane, found
// by laying out the same window here: both processes use the same fonts, style and window size.
QPoint screenCaptureKeycapOffset(const std::string& folder) {
    using namespace capture::app;
    QPoint spot(-1, -1);
    std::unique_ptr<GlobalShortcuts> keys;
    capture::test::SettingsMirror mirror{folder + "/defaults.json", "shortcuts"};
    mirror.extend = [&](SettingsServices& services, capture::UserDefaults& defaults) {
        keys = std::make_unique<GlobalShortcuts>(std::make_shared<capture::test::FakeHotKeyBackend>(),
                                                 GlobalShortcuts::Options{&defaults, {}});
        keys->setup(CommandTable::hotKeyEntries(CommandTable::build(std::make_shared<CommandTargets>())));
        services.shortcuts = keys.get();
    };
    capture::test::withSettingsMirror(mirror, [&](CaptureSettingsView& view, QWidget& window) {
        spot = capture::test::centreIn(view.pane<ShortcutSettingsPane>()->keycap("capture.screen"), window);
    });
    return spot;
}

QPoint rootPosition(Display* d, Window w) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

}  // namespace

TEST(X11Shell, ReopeningOpensTheSettingsOnTheirLastPaneWhereARecordedKeyTakesOverTheCapture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"shortcuts"})");
    const QPoint offset = screenCaptureKeycapOffset(h.dir.file(""));
    ASSERT_GE(offset.x(), 0) << "the shortcut pane lists the screen capture";

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    const unsigned three = other.keycode(XK_3), nine = other.keycode(XK_9);
    const unsigned superAlt = Mod4Mask | Mod1Mask;
    ASSERT_FALSE(other.canGrab(three, ControlMask | ShiftMask)) << "Ctrl+Shift+3 is the application's";

    // Started again without files, the application opens its settings where the user left them.
    Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << h.output();
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = titled(d, "브리스클릿 캡처 설정")) != 0; })) << h.log();
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[app] settings opened on shortcuts") == 1; }))
        << h.log();

    // Press the screen capture's key cap, then Super+Alt+9. On a busy machine the window may not
    // have laid out or taken the focus yet when the click comes, so the two are repeated until the
    // new key is registered.
    bool registered = false;
    for (int attempt = 0; attempt < 5 && !registered; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 500 : 300));  // laid out, drawn
        const QPoint at = rootPosition(d, window) + offset;
        focus(d, window);
        click(d, at.x(), at.y());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.press({XK_Super_L, XK_Alt_L}, XK_9);
        registered = eventually([&] { return !other.canGrab(nine, superAlt); }, std::chrono::seconds(3));
    }
    ASSERT_TRUE(registered) << "Super+Alt+9 is registered\n" << h.log();
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    auto stored = [&] {
        std::ifstream in(defaultsFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(eventually([&] { return stored().find("settings.shortcuts") != std::string::npos; }))
        << stored() << h.log();
    EXPECT_TRUE(other.canGrab(three, ControlMask | ShiftMask)) << "Ctrl+Shift+3 is given up";

    // Super+Alt+9 now takes the screen capture; Ctrl+Shift+3 no longer reaches the application.
    other.press({XK_Super_L, XK_Alt_L}, XK_9);
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command capture.screen") == 1; })) << h.log();
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[capture] saved png") == 1; })) << h.log();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
    EXPECT_EQ(occurrences(h.log(), "[app] command capture.screen"), 1u) << "one capture, by the new key";
}

namespace {

// Where a control sits in a settings window opened on `pane`, found by laying out the same window
// here, as for the key cap above.
QPoint settingsControlOffset(const std::string& folder, const std::string& pane,
                             const std::function<QWidget*(capture::app::CaptureSettingsView&)>& control) {
    QPoint spot(-1, -1);
    capture::test::withSettingsMirror({folder + "/defaults.json", pane},
                                      [&](capture::app::CaptureSettingsView& view, QWidget& window) {
                                          spot = capture::test::centreIn(control(view), window);
                                      });
    return spot;
}

// The files under `folder` whose name ends with `suffix`.
std::vector<fs::path> filesEndingWith(const std::string& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(it->path());
    }
    return found;
}

// Reopens the running application, which shows its settings window, and answers that window.
Window openSettingsWindow(Display* d, const Home& h, const std::string& pane) {
    Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << h.output();
    Window window = 0;
    EXPECT_TRUE(eventually([&] { return (window = titled(d, "브리스클릿 캡처 설정")) != 0; })) << h.log();
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[app] settings opened on " + pane) == 1; })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it lay out and draw
    return window;
}

}  // namespace

TEST(X11Shell, JpegChosenInTheCapturePaneMakesTheNextScreenCaptureAJpeg) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"capture"})");
    const QPoint offset = settingsControlOffset(h.dir.file(""), "capture", [](capture::app::CaptureSettingsView& v) -> QWidget* {
        return v.pane<capture::app::CaptureSettingsPane>()->formatMenu();
    });
    ASSERT_GE(offset.x(), 0);

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    const Window window = openSettingsWindow(d, h, "capture");
    ASSERT_NE(window, 0u);

    // Open the format menu with a click and choose its second item, JPEG, with the keyboard.
    const QPoint at = rootPosition(d, window) + offset;
    focus(d, window);
    click(d, at.x(), at.y());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    other.press({}, XK_Down);
    other.press({}, XK_Down);
    other.press({}, XK_Return);
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    auto stored = [&] {
        std::ifstream in(defaultsFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(eventually([&] {
        capture::UserDefaults defaults(defaultsFile);
        return capture::CapturePreferences::box(defaults).load().format == "jpeg";
    })) << stored() << h.log();
    EXPECT_TRUE(filesEndingWith(h.home + "/Pictures", ".jpg").empty());

    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[capture] saved jpg") == 1; })) << h.log();
    // The capture itself, in the captures folder (the history's thumbnails are JPEGs too).
    EXPECT_TRUE(eventually([&] { return filesEndingWith(h.home + "/Pictures", ".jpg").size() == 1; })) << h.log();
    EXPECT_EQ(occurrences(h.log(), "[capture] saved png"), 0u) << h.log();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, CardsTurnedOffInTheAfterCapturePaneLeaveTheNextCaptureWithoutACard) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    // Cards close after 3 seconds, so the first one is gone before the second capture.
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"after"})");
    {
        capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        capture::CapturePreferences::update(defaults, [](capture::CapturePreferences& p) {
            p.cardLifetime = 3;
            p.cardHoverPause = false;
        });
    }
    const QPoint offset = settingsControlOffset(h.dir.file(""), "after", [](capture::app::CaptureSettingsView& v) -> QWidget* {
        return v.pane<capture::app::AfterCaptureSettingsPane>()->gridToggle(QStringLiteral("카드 표시"), false);
    });
    ASSERT_GE(offset.x(), 0);

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    auto cardShown = [&] { return titled(d, "Brisklet Capture cards") != 0; };

    // With cards on, a capture shows its card, which closes by itself.
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[capture] saved png") == 1; })) << h.log();
    ASSERT_TRUE(eventually(cardShown)) << "the first capture's card";
    ASSERT_TRUE(eventually([&] { return !cardShown(); })) << "the card closes after its lifetime";

    const Window window = openSettingsWindow(d, h, "after");
    ASSERT_NE(window, 0u);
    const QPoint at = rootPosition(d, window) + offset;
    focus(d, window);
    click(d, at.x(), at.y());
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    ASSERT_TRUE(eventually([&] {
        capture::UserDefaults defaults(defaultsFile);
        return !capture::CapturePreferences::box(defaults).load().showCard;
    })) << h.log();

    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[capture] saved png") == 2; })) << h.log();
    EXPECT_FALSE(eventually(cardShown, std::chrono::seconds(2))) << "no card for the second capture";
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

namespace {

// Where the pointer waits while a card comes: away from the cards, so that the dock's window
// sliding in under it gives the card no enter and leave of its own.
void parkPointer(Display* d) {
    XTestFakeMotionEvent(d, -1, 900, 300, CurrentTime);
    XSync(d, False);
}

// The middle of the newest card once it is at rest. The dock's window slides in from beyond the
// screen's edge while the card rises into its slot inside it, so a place read on the first sight
// of the window is not where the card stops (it may lie off the screen, where the pointer
// cannot follow): the window must lie wholly on the screen and keep its place for a while. The
// card sits 16 points from the window's bottom and side.
std::optional<QPoint> settledCardCentre(Display* d) {
    XWindowAttributes screen{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &screen);
    std::optional<QRect> last;
    auto since = std::chrono::steady_clock::now();
    std::optional<QPoint> centre;
    eventually([&] {
        const Window panel = titled(d, "Brisklet Capture cards");
        XWindowAttributes attributes{};
        if (!panel || !XGetWindowAttributes(d, panel, &attributes)) {
            last.reset();
            return false;
        }
        const QRect frame(rootPosition(d, panel), QSize(attributes.width, attributes.height));
        const auto now = std::chrono::steady_clock::now();
        if (frame != last) {
            last = frame;
            since = now;
            return false;
        }
        if (!QRect(0, 0, screen.width, screen.height).contains(frame) || now - since < std::chrono::milliseconds(300))
            return false;
        centre = QPoint(frame.x() + 16 + 244 / 2, frame.bottom() + 1 - 16 - 158 / 2);
        return true;
    });
    return centre;
}

// Puts the pointer over the card at `centre` and waits until the application holds the card's
// keys: a key pressed before that is not the card's.
bool hoverCard(Display* d, const Home& h, const QPoint& centre) {
    const size_t before = occurrences(h.log(), "[card] hover keys held: 8 of 8");
    XTestFakeMotionEvent(d, -1, centre.x(), centre.y(), CurrentTime);
    XSync(d, False);
    return eventually([&] { return occurrences(h.log(), "[card] hover keys held: 8 of 8") > before; },
                      std::chrono::seconds(5));
}

// Capture preferences over the defaults of a fresh home, with the capture folder made unusable
// (its parent is a file), so that the next save asks for another one.
void storeCapturePreferences(const Home& h, const std::function<void(capture::CapturePreferences&)>& change) {
    capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
    capture::CapturePreferences::update(defaults, change);
}

std::string blockedFolder(const Home& h) {
    std::ofstream(h.file("blocked")) << "a file where a folder would be";
    return h.file("blocked/Shots");
}

// Answers the folder panel that asks for a usable folder: the path typed into its name field,
// then Return until `done` (the name field's completer may take the first Return).
bool chooseFolderInPanel(capture::test::OtherClient& user, const std::string& folder,
                         const std::function<bool()>& done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // mapped and focused
    EXPECT_TRUE(capture::test::typeText(user, folder));
    for (int attempt = 0; attempt < 3; ++attempt) {
        user.press({}, XK_Return);
        if (eventually(done, std::chrono::seconds(3))) return true;
    }
    return false;
}

// Starts the application in `h` and waits until it holds its hot keys.
std::unique_ptr<Process> startedApp(const Home& h) {
    auto app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.dir.file("app.txt"));
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    return app;
}

}  // namespace

TEST(X11Shell, ACardWhoseTimeRunsOutWhileItsSaveAsksForAFolderStaysUntilItIsSavedAndTheApplicationStaysUp) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    const std::string blocked = blockedFolder(h), chosen = h.file("Chosen");
    fs::create_directories(chosen);
    // The capture stays unsaved on its card, which closes 3 seconds after it came.
    storeCapturePreferences(h, [&](capture::CapturePreferences& p) {
        p.folder = capture::Url::fileURL(blocked);
        p.save = false;
        // Long enough for the card to come to rest and take the save key on a loaded machine, short
        // enough to run out while the folder panel is open.
        p.cardLifetime = 5;
        p.cardHoverPause = false;
    });

    const std::unique_ptr<Process> app = startedApp(h);
    parkPointer(d);
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    const std::optional<QPoint> card = settledCardCentre(d);
    ASSERT_TRUE(card.has_value()) << h.log();
    const fs::path managed = fs::path(h.home) / "data/Brisklet Capture/Captures";
    ASSERT_TRUE(eventually([&] { return filesEndingWith(managed.string(), ".png").size() == 1; })) << h.log();

    // The save key over the card: the folder is unusable, so a panel asks for another.
    ASSERT_TRUE(hoverCard(d, h, *card)) << h.log();
    user.press({XK_Control_L}, XK_s);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "capture folder cannot be written") == 1; }))
        << h.log();
    // The card's time runs out while the panel is open: a card whose save is under way waits for it.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_NE(titled(d, "Brisklet Capture cards"), 0u) << "the saving card stays\n" << h.log();
    ASSERT_TRUE(chooseFolderInPanel(user, chosen, [&] { return !filesEndingWith(chosen, ".png").empty(); }))
        << "the capture was saved into the chosen folder\n" << h.log() << h.output();
    EXPECT_TRUE(filesEndingWith(managed.string(), ".png").empty()) << "moved, not copied";
    EXPECT_TRUE(eventually([&] { return titled(d, "Brisklet Capture cards") == 0; })) << "the card leaves once saved";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(::kill(app->pid(), 0), 0) << "still running\n" << h.output();
    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << h.output();
}

TEST(X11Shell, AChangeInTheSettingsWindowKeepsTheCaptureFolderChosenMeanwhile) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"general"})");
    const std::string blocked = blockedFolder(h), chosen = h.file("Chosen");
    fs::create_directories(chosen);
    storeCapturePreferences(h, [&](capture::CapturePreferences& p) { p.folder = capture::Url::fileURL(blocked); });
    const QPoint sounds = settingsControlOffset(h.dir.file(""), "general", [](capture::app::CaptureSettingsView& v) -> QWidget* {
        return v.pane<capture::app::GeneralSettingsPane>()->soundsToggle();
    });
    ASSERT_GE(sounds.x(), 0);

    const std::unique_ptr<Process> app = startedApp(h);
    const Window window = openSettingsWindow(d, h, "general");
    ASSERT_NE(window, 0u);

    // With the settings open, a capture finds its folder unusable and the user picks another.
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "capture folder cannot be written") >= 1; })) << h.log();
    ASSERT_TRUE(chooseFolderInPanel(user, chosen, [&] { return !filesEndingWith(chosen, ".png").empty(); }))
        << h.log() << h.output();
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    auto storedPrefs = [&] {
        capture::UserDefaults defaults(defaultsFile);
        return capture::CapturePreferences::box(defaults).load();
    };
    ASSERT_TRUE(eventually([&] { return storedPrefs().folder.path() == chosen; })) << h.log();

    // Then "소리 재생" in the settings window: only that changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QPoint at = rootPosition(d, window) + sounds;
    focus(d, window);
    click(d, at.x(), at.y());
    ASSERT_TRUE(eventually([&] { return !storedPrefs().playSounds; })) << h.log();
    EXPECT_EQ(storedPrefs().folder.path(), chosen) << "the chosen folder is kept";

    // So the next capture goes there without asking.
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    EXPECT_TRUE(eventually([&] { return filesEndingWith(chosen, ".png").size() == 2; })) << h.log();
    EXPECT_EQ(occurrences(h.log(), "capture folder cannot be written"), 1u) << h.log();
    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << h.output();
}

TEST(X11Shell, DeletingAFreshUnsavedCaptureFromItsCardRemovesItsFileAtOnce) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    // Unsaved and on the clipboard, seconds old: nothing but the user's word should delete it.
    storeCapturePreferences(h, [&](capture::CapturePreferences& p) {
        p.save = false;
        p.copy = true;
        p.cardAutoClose = false;
    });
    const std::unique_ptr<Process> app = startedApp(h);
    parkPointer(d);
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    const std::optional<QPoint> card = settledCardCentre(d);
    ASSERT_TRUE(card.has_value()) << h.log();
    const fs::path managed = fs::path(h.home) / "data/Brisklet Capture/Captures";
    std::vector<fs::path> files;
    ASSERT_TRUE(eventually([&] { return (files = filesEndingWith(managed.string(), ".png")).size() == 1; }))
        << h.log();
    // Recorded in the history (its thumbnail is made after the row), so the history deletes it.
    ASSERT_TRUE(eventually([&] {
        return !filesEndingWith(h.home + "/data/Brisklet Capture/Thumbnails", ".jpg").empty();
    })) << h.log();

    ASSERT_TRUE(hoverCard(d, h, *card)) << h.log();
    user.press({XK_Control_L}, XK_BackSpace);
    ASSERT_TRUE(eventually([&] { return titled(d, "Brisklet Capture cards") == 0; }))
        << "the card was deleted\n" << h.log();
    EXPECT_TRUE(eventually([&] { return !fs::exists(files[0]); })) << "the file went with it\n" << h.log();
    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << h.output();
}

// The pause key is held only while a recording runs, so another program may use it meanwhile.
TEST(X11Shell, TheHotKeysOfCommandsAreHeldAndThePauseKeyOnlyWhileARecordingRuns) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    ASSERT_NE(user.display(), nullptr);
    Home h(R"({"app.onboardingDone":true})");
    struct Key {
        const char* command;
        KeySym key;
        unsigned mask;
        bool held;  // while no recording runs
    };
    const unsigned ctrlShift = ControlMask | ShiftMask, superAlt = Mod4Mask | Mod1Mask;
    const Key keys[] = {
        {"capture.area", XK_4, ctrlShift, true},      {"history.open", XK_h, superAlt, true},
        {"capture.ocr", XK_2, ctrlShift, true},       {"record.screen", XK_5, ctrlShift, true},
        {"capture.scroll", XK_6, ctrlShift, true},    {"tools.color", XK_c, superAlt, true},
        {"tools.ruler", XK_m, superAlt, true},     {"record.pause", XK_space, superAlt, false},
    };
    // Nothing else holds them before the application starts.
    for (const Key& k : keys) ASSERT_TRUE(user.canGrab(user.keycode(k.key), k.mask)) << k.command;

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    const unsigned four = user.keycode(XK_4);
    ASSERT_TRUE(eventually([&] { return !user.canGrab(four, ctrlShift); })) << h.log() << h.output();
    // The keys are grabbed one after the other: every held one is held once the last is.
    for (const Key& k : keys) {
        if (!k.held) continue;
        EXPECT_TRUE(eventually([&] { return !user.canGrab(user.keycode(k.key), k.mask); }, std::chrono::seconds(5)))
            << k.command << ": the application holds its key";
    }
    for (const Key& k : keys) {
        if (k.held) continue;
        EXPECT_TRUE(user.canGrab(user.keycode(k.key), k.mask)) << k.command << ": its key is free while no recording runs";
    }

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11Shell, ADocumentWindowsMenusOfferOnlyTheCommandsThatAreBuilt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    const std::string image = h.dir.file("shot.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));

    // The same menu bar laid out here, with the production menus of this build's command table.
    capture::test::MenuBarMirror mirror(h.dir.file("here"));
    capture::app::StatusItemController* status = mirror.status;
    ASSERT_NE(status, nullptr);
    std::map<QString, QRect> titles = mirror.titles();
    ASSERT_EQ(titles.size(), 5u) << "브리스클릿 캡처, 편집, 캡처, 녹화, 윈도우";
    status->rebuildCaptureMenu();
    const int captureHeight = status->captureMenu()->sizeHint().height();
    QMenu* windowMenu = nullptr;
    for (QAction* a : mirror.bar->actions())
        if (a->text() == QStringLiteral("윈도우")) windowMenu = a->menu();
    ASSERT_NE(windowMenu, nullptr);
    const int windowHeight = windowMenu->sizeHint().height();

    Process app({image}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = titled(d, "shot.png")) != 0; })) << h.log() << h.output();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // "캡처" lists the built capture commands only: its height is that of this build's menu (the
    // scrolling capture would add a row).
    const QPoint captureTitle = titles[QStringLiteral("캡처")].center();
    click(d, x + captureTitle.x(), y + captureTitle.y());
    EXPECT_TRUE(eventually([&] { return openMenuHeight(d) == captureHeight; }, std::chrono::seconds(5)))
        << "open menu " << openMenuHeight(d) << " px, this build's capture menu " << captureHeight << " px";
    user.press({}, XK_Escape);
    ASSERT_TRUE(eventually([&] { return openMenus(d) == 0; }, std::chrono::seconds(5)));

    // And "윈도우" after the recording menu.
    const QPoint windowTitle = titles[QStringLiteral("윈도우")].center();
    click(d, x + windowTitle.x(), y + windowTitle.y());
    EXPECT_TRUE(eventually([&] { return openMenuHeight(d) == windowHeight; }, std::chrono::seconds(5)))
        << "open menu " << openMenuHeight(d) << " px, the window menu " << windowHeight << " px";
    user.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return openMenus(d) == 0; }, std::chrono::seconds(5)));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

namespace {

// Every window the shell opens, through the production wiring: no key is bound twice in one of
// them (Qt fires neither of two bindings of one key).
TEST(X11Shell, EveryWindowOfOursBindsEachKeyOnce) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::TempDir home;
    setenv("BRISKLET_CAPTURE_HOME", home.path().c_str(), 1);
    {
        capture::app::AppDependencies deps = capture::app::BriskletCaptureApp::productionDependencies();
        ASSERT_NE(deps.windows, nullptr);
        auto source = std::make_shared<capture::test::CommandTableMenus>();
        if (auto* status = dynamic_cast<capture::app::StatusItemController*>(deps.statusMenu.get())) status->attach(source);

        const std::string image = home.file("shot.png");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(image)));
        const std::string movie = home.file("clip.mp4"), gif = home.file("loop.gif");
        const bool movies =
            std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x90:r=10 -f lavfi -i sine=r=48000 -t 1 "
                         "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + movie + "' >/dev/null 2>&1 && "
                         "ffmpeg -v error -y -f lavfi -i testsrc2=s=64x36:r=5 -frames:v 3 '" + gif + "' >/dev/null 2>&1")
                            .c_str()) == 0;

        capture::app::WindowService& windows = *deps.windows;
        windows.openSettings(std::nullopt);
        windows.openImageEditor({capture::Url::fileURL(image)});
        if (movies) {
            windows.openVideoEditor(capture::Url::fileURL(movie));
            windows.openVideoEditor(capture::Url::fileURL(gif));
        }
        windows.showWhatsNew("9.9.9");
        windows.showTextResult("글자 text", {}, {});
        windows.showColor(capture::ColRGB{200, 120, 40});
        windows.translate("hello");
        windows.showOnboarding();
        capture::test::settleEvents(1500);

        int checked = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
            SCOPED_TRACE(w->windowTitle().toStdString() + " (" + w->metaObject()->className() + ")");
            EXPECT_EQ(capture::test::duplicateBindings(w), std::vector<std::string>{});
            ++checked;
        }
        EXPECT_GE(checked, movies ? 9 : 7) << "windows opened";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        capture::test::settleEvents(300);
    }
    unsetenv("BRISKLET_CAPTURE_HOME");
}

}  // namespace
