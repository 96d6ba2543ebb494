// What a new user meets first, through the real application on the X server the test script
// starts (openbox with a tray): the floating history panel taking clicks on its cards, the
// settings window fitting the pane shown and closing with the usual keys, and the tooltips of the
// never-active card.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/LoginItem.h"
#include "Support/AppHome.h"
#include "Support/SettingsMirror.h"
#include "Support/AppProcess.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using capture::test::eventually;
using capture::test::findWindow;
using capture::test::occurrences;
using capture::test::Process;

namespace {

using Home = capture::test::AppHome;

std::optional<capture::test::FoundWindow> shown(Display* d, const std::string& title) {
    XErrorHandler previous = XSetErrorHandler(capture::test::recordError);
    auto found = findWindow(d, DefaultRootWindow(d), title);
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

std::vector<Atom> atoms(Display* d, Window w, const char* name) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, XA_ATOM, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const auto* list = reinterpret_cast<const Atom*>(data);
        out.assign(list, list + count);
    }
    if (data) XFree(data);
    return out;
}

bool hasAtom(Display* d, Window w, const char* property, const char* atom) {
    const std::vector<Atom> list = atoms(d, w, property);
    return std::find(list.begin(), list.end(), XInternAtom(d, atom, False)) != list.end();
}

// Every viewable window of the screen that `accept` takes, with its size. Windows come and go
// during the walk: their errors are ignored.
std::vector<capture::test::FoundWindow> viewableWindows(Display* d,
                                                        const std::function<bool(Window)>& accept) {
    XErrorHandler previous = XSetErrorHandler(capture::test::recordError);
    std::vector<capture::test::FoundWindow> found;
    std::function<void(Window)> search = [&](Window w) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && accept(w))
            found.push_back({w, 0, 0, a.width, a.height});
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
        for (unsigned i = 0; i < n; ++i) search(kids[i]);
        if (kids) XFree(kids);
    };
    search(DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

// Whether a tooltip window is mapped anywhere on the screen.
bool tooltipShown(Display* d) {
    return !viewableWindows(d, [&](Window w) {
                return hasAtom(d, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLTIP");
            }).empty();
}

void moveTo(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void click(Display* d, int x, int y, int times = 1) {
    moveTo(d, x, y);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

void focus(Display* d, Window w) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::vector<fs::path> pngsUnder(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".png" && it->path().parent_path().filename() != "Thumbnails")
            found.push_back(it->path());
    return found;
}

// Where each pane's button of the sidebar sits in a settings window of the application's size,
// found by laying out the same window here: both processes use the same fonts, style and size.
void withSettingsMirror(const std::string& folder,
                        const std::function<void(capture::app::CaptureSettingsView&, QWidget&)>& read) {
    capture::test::withSettingsMirror({folder + "/defaults.json"}, read);
}

std::map<std::string, QPoint> paneButtonOffsets(const std::string& folder,
                                                const std::vector<std::string>& panes) {
    std::map<std::string, QPoint> out;
    withSettingsMirror(folder, [&](capture::app::CaptureSettingsView& view, QWidget& window) {
        for (const std::string& pane : panes)
            if (QWidget* button = view.paneButton(pane)) out[pane] = button->mapTo(&window, button->rect().center());
    });
    return out;
}

// Where the general pane's appearance menu stands in the real window.
QPoint appearanceMenuOffset(const std::string& folder) {
    QPoint at;
    withSettingsMirror(folder, [&](capture::app::CaptureSettingsView& view, QWidget& window) {
        QWidget* menu = view.pane<capture::app::GeneralSettingsPane>()->appearanceMenu();
        at = menu->mapTo(&window, menu->rect().center());
    });
    return at;
}

// The lightness of the window's background at a point of its own (HSL, 0 to 255).
int lightnessAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return QColor(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)).lightness();
}

// The topmost row of the window's right half that shows the accent colour of a switch: where the
// pane's first option is drawn.
int firstAccentRow(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return -1;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int found = -1;
    for (int y = 0; y < a.height && found < 0; ++y)
        for (int x = a.width / 2; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            if (b > 180 && b - g > 60 && b - r > 30) {
                found = y;
                break;
            }
        }
    XDestroyImage(image);
    return found;
}

}  // namespace

TEST(X11FirstUse, TheFloatingHistoryPanelKeepsItsStateTakesACardClickAndOpensTheCardOnADoubleClick) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return pngsUnder(h.home).size() == 1; })) << h.log();
    const std::string name = pngsUnder(h.home).front().filename();

    // ⌃⌥H is Super+Alt+H; the panel floats by default.
    other.press({XK_Super_L, XK_Alt_L}, XK_h);
    std::optional<capture::test::FoundWindow> panel;
    ASSERT_TRUE(eventually([&] { return bool(panel = shown(d, "캡처 기록")); })) << h.log();
    // The state the window manager read when it mapped the panel is the one written for it.
    EXPECT_TRUE(hasAtom(d, panel->window, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(hasAtom(d, panel->window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The strip's first card starts 12 points in from the left, under the filter row.
    const int cardX = panel->x + 12 + 75, cardY = panel->y + 75;
    click(d, cardX, cardY);
    EXPECT_FALSE(eventually([&] { return !shown(d, "캡처 기록"); }, std::chrono::milliseconds(1200)))
        << "a click on a card leaves the floating panel open\n"
        << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // not part of a double click

    click(d, cardX, cardY, 2);
    EXPECT_TRUE(eventually([&] { return bool(shown(d, name)); })) << "the card opens in the editor\n"
                                                                  << h.log();
    EXPECT_TRUE(eventually([&] { return !shown(d, "캡처 기록"); })) << "and the panel makes way";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11FirstUse, TheSettingsPaneShownStartsAtTheTopAndTheWindowClosesWithCtrlWAndEsc) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"permissions"})");
    const auto buttons = paneButtonOffsets(h.dir.file(""), {"general", "capture", "editor"});
    ASSERT_EQ(buttons.size(), 3u);

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    auto open = [&] {
        Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"));
        EXPECT_EQ(again.wait(), 0) << h.output();
        std::optional<capture::test::FoundWindow> window;
        EXPECT_TRUE(eventually([&] { return bool(window = shown(d, "브리스클릿 캡처 설정")); })) << h.log();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // laid out and drawn
        return window;
    };
    auto window = open();
    ASSERT_TRUE(window);

    // Through the tall panes to the editor's, which must not keep their height.
    for (const char* pane : {"general", "capture", "editor"}) {
        const QPoint at = QPoint(window->x, window->y) + buttons.at(pane);
        click(d, at.x(), at.y());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    int row = -1;
    EXPECT_TRUE(eventually([&] { return (row = firstAccentRow(d, window->window)) >= 0 && row < 150; }))
        << "the editor pane's first switch is drawn at row " << row << " of " << window->height;

    focus(d, window->window);
    other.press({XK_Control_L}, XK_w);
    EXPECT_TRUE(eventually([&] { return !shown(d, "브리스클릿 캡처 설정"); }, std::chrono::seconds(5)))
        << "Ctrl+W closes the settings window";

    window = open();
    ASSERT_TRUE(window);
    focus(d, window->window);
    other.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return !shown(d, "브리스클릿 캡처 설정"); }, std::chrono::seconds(5)))
        << "Esc closes the settings window";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST(X11FirstUse, AHoveredButtonOfTheNeverActiveCardShowsItsTooltip) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    moveTo(d, 10, 10);
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    std::optional<capture::test::FoundWindow> card;
    ASSERT_TRUE(eventually([&] { return bool(card = shown(d, "Brisklet Capture cards")); })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // slid in
    card = shown(d, "Brisklet Capture cards");
    ASSERT_TRUE(card);
    ASSERT_FALSE(tooltipShown(d));

    // The card's bottom bar holds its buttons; the pointer rests on each spot of its right half
    // in turn, as a user looking for what they do would.
    bool appeared = false;
    const int barY = card->y + card->height - 40;
    for (int x = card->x + card->width - 60; x > card->x + card->width / 2 && !appeared; x -= 24) {
        moveTo(d, x - 2, barY);
        moveTo(d, x, barY);
        appeared = eventually([&] { return tooltipShown(d); }, std::chrono::milliseconds(1600));
    }
    EXPECT_TRUE(appeared) << "a tooltip over a card button";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

namespace {

// The text Tesseract reads in a window's pixels (Korean and English).
// What Tesseract reads in a window, and apart in the labels' column of its lowest quarter (its left
// third), where a file dialog's "File name" and "Files of type" labels stand: read with the whole
// window, the labels' row is lost in a block of the list or of the field beside it, depending on
// what the list shows.
struct WindowText {
    std::string all, labels;
};
WindowText readText(Display* d, Window w, const std::string& folder) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return {};
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage picture(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) picture.setPixel(x, y, QRgb(XGetPixel(image, x, y) | 0xff000000u));
    XDestroyImage(image);
    // Twice the size: Tesseract reads small interface text far better.
    const auto read = [&](const QImage& part) {
        std::string text;
        const std::string file = folder + "/window.png";
        part.scaled(part.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(QString::fromStdString(file));
        if (FILE* out = ::popen(("tesseract '" + file + "' stdout -l kor+eng 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = ::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
            ::pclose(out);
        }
        return text;
    };
    const int bottom = a.height * 3 / 4;
    WindowText text;
    text.labels = read(picture.copy(0, bottom, a.width / 3, a.height - bottom));
    text.all = read(picture) + "\n" + read(picture.copy(0, bottom, a.width, a.height - bottom)) + "\n" + text.labels;
    return text;
}

// The mapped windows titled `title`.
std::vector<capture::test::FoundWindow> titled(Display* d, const std::string& title) {
    return viewableWindows(d, [&](Window w) { return capture::test::windowName(d, w) == title; });
}

size_t countShown(Display* d, const std::string& title) {
    return titled(d, title).size();
}

}  // namespace

TEST(X11FirstUse, SaveAsSpeaksKoreanOffersAFreeNameAndRefusesTheOpenedFileInsideTheDialog) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    // An edited copy: its own name is what the editor offers for the next copy.
    const fs::path folder = h.file("pictures");
    fs::create_directories(folder);
    const fs::path opened = folder / "shot 편집.png";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(opened.string())));
    const auto openedSize = fs::file_size(opened);
    // One time in the dialog's date column whenever the test runs (28 December 2026, 18:15 UTC), so
    // that what Tesseract reads of the dialog does not change with the clock.
    fs::last_write_time(opened, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(1798481700)));
    const auto openedTime = fs::last_write_time(opened);
    // Another name for the same file, typed as a user might.
    fs::create_symlink(opened.filename(), folder / "same.png");

    Process app({opened.string()}, h.dir.path(), h.env, h.dir.file("app.txt"));
    std::optional<capture::test::FoundWindow> editor;
    ASSERT_TRUE(eventually([&] { return bool(editor = shown(d, opened.filename().string())); }))
        << h.log() << h.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string title = "다른 이름으로 저장";

    focus(d, editor->window);
    other.press({XK_Control_L, XK_Shift_L}, XK_s);
    std::optional<capture::test::FoundWindow> dialog;
    ASSERT_TRUE(eventually([&] { return bool(dialog = shown(d, title)); })) << h.log();
    // Read again while a busy machine is still drawing the dialog.
    WindowText text;
    const auto labelsRead = [&] {
        return text.labels.find("파일") != std::string::npos && text.labels.find("형식") != std::string::npos;
    };
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        text = readText(d, dialog->window, h.dir.path());
        if (text.all.find("찾기") != std::string::npos && labelsRead()) break;
    }
    // Qt's own labels ("Look in:", "File name:", "Files of type:") read in Korean: "다음에서 찾기",
    // and "파일 이름" and "형식" in the labels' column (whose "이름" Tesseract does not always read).
    EXPECT_NE(text.all.find("찾기"), std::string::npos) << text.all;
    EXPECT_TRUE(labelsRead()) << text.labels;
    EXPECT_EQ(text.all.find("Look in"), std::string::npos) << text.all;
    EXPECT_EQ(text.all.find("File name"), std::string::npos) << text.all;
    EXPECT_EQ(text.all.find("Files of type"), std::string::npos) << text.all;

    // The name offered is free: accepting it writes a new copy without a question.
    other.press({}, XK_Return);
    EXPECT_TRUE(eventually([&] { return fs::exists(folder / "shot 편집_2.png"); })) << h.log();
    EXPECT_TRUE(eventually([&] { return countShown(d, title) == 0; }));

    // The opened file under another name is refused while the dialog is still there to correct it.
    focus(d, editor->window);
    other.press({XK_Control_L, XK_Shift_L}, XK_s);
    ASSERT_TRUE(eventually([&] { return countShown(d, title) == 1; })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    other.press({XK_Control_L}, XK_a);
    EXPECT_TRUE(capture::test::typeText(other, "same.png"));
    other.press({}, XK_Return);
    ASSERT_TRUE(eventually([&] { return countShown(d, title) == 2; })) << "a message over the dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The message is the smaller of the two windows of that title.
    std::optional<capture::test::FoundWindow> message;
    for (const capture::test::FoundWindow& w : titled(d, title))
        if (!message || w.width * w.height < message->width * message->height) message = w;
    ASSERT_TRUE(message);
    const std::string said = readText(d, message->window, h.dir.path()).all;
    EXPECT_NE(said.find("원본"), std::string::npos) << "the refusal, not a replace question:\n" << said;
    other.press({}, XK_Return);
    EXPECT_TRUE(eventually([&] { return countShown(d, title) == 1; })) << "the dialog stays for another name";
    other.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return countShown(d, title) == 0; }));

    EXPECT_EQ(fs::file_size(opened), openedSize);
    EXPECT_EQ(fs::last_write_time(opened), openedTime) << "the opened file is never written";
    EXPECT_FALSE(fs::exists(folder / "shot 편집_3.png"));
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

// The file list's sizes and dates read in Korean and whole, though the file model formats them in
// the system's locale: a picture last changed on 28 December 2026 at 13:41 reads "2026. 12. 28.
// 오후 1:41", never "28 Dec…", and its size "158바이트", never "158 bytes".
TEST(X11FirstUse, TheSaveDialogsFileListShowsItsDatesInKoreanAndWhole) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    const fs::path folder = h.file("pictures");
    fs::create_directories(folder);
    const fs::path opened = folder / "shot.png";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(opened.string())));
    const QDateTime changed(QDate(2026, 12, 28), QTime(13, 41));
    {
        QFile file(QString::fromStdString(opened.string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    }

    Process app({opened.string()}, h.dir.path(), h.env, h.dir.file("app.txt"));
    std::optional<capture::test::FoundWindow> editor;
    ASSERT_TRUE(eventually([&] { return bool(editor = shown(d, opened.filename().string())); }))
        << h.log() << h.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string title = "다른 이름으로 저장";
    focus(d, editor->window);
    other.press({XK_Control_L, XK_Shift_L}, XK_s);
    std::optional<capture::test::FoundWindow> dialog;
    ASSERT_TRUE(eventually([&] { return bool(dialog = shown(d, title)); })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the folder listed
    const std::string text = readText(d, dialog->window, h.dir.path()).all;
    std::string squeezed;
    for (char c : text)
        if (c != ' ') squeezed += c;
    EXPECT_NE(squeezed.find("2026.12.28."), std::string::npos) << text;
    EXPECT_NE(squeezed.find("오후1:41"), std::string::npos) << "the time shown whole:\n" << text;
    EXPECT_EQ(text.find("Dec"), std::string::npos) << text;
    EXPECT_EQ(text.find("PM"), std::string::npos) << text;
    // The size's number shows, and not in the English form (the reader takes "바이트" for
    // look-alikes too often to ask for the word itself).
    EXPECT_NE(squeezed.find(std::to_string(fs::file_size(opened))), std::string::npos) << text;
    EXPECT_EQ(text.find("bytes"), std::string::npos) << "the size in Korean:\n" << text;
    other.press({}, XK_Escape);
    EXPECT_TRUE(eventually([&] { return countShown(d, title) == 0; }));
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

namespace {

// A tmpfs of its own over `folder`, filled to the last byte, taken away again at the end.
class FullDisk {
public:
    explicit FullDisk(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        if (!mounted_) return;
        const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char> block(4096, 1);
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

}  // namespace

TEST(X11FirstUse, ACaptureOnAFullDiskIsKeptAndTheNoticeNamesTheCause) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a full file system of the test's own needs root";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true})");
    // Both the captures folder and the unsaved captures' folder lie on full disks.
    FullDisk pictures(fs::path(h.home) / "Pictures/Brisklet 캡처");
    FullDisk unsaved(fs::path(h.home) / "data/Brisklet Capture/Captures");
    if (!pictures.mounted() || !unsaved.mounted())
        GTEST_SKIP() << "this machine refuses the test a tmpfs of its own: " << std::strerror(errno);

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[notice] 저장 공간이 부족해요") == 1; }))
        << h.log();
    // Kept in the session's memory-backed folder, with a card to save it from.
    const std::string kept = h.run + "/Brisklet Capture/Captures";
    EXPECT_TRUE(eventually([&] { return pngsUnder(kept).size() == 1; })) << h.log();
    EXPECT_TRUE(eventually([&] { return bool(shown(d, "Brisklet Capture cards")); })) << h.log();
    EXPECT_EQ(occurrences(h.log(), "[notice] 캡처하지 못했어요"), 0u) << h.log();

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

// The appearance chosen in the open settings window restyles it at once: its sidebar and pane go
// dark with "어둡게" and light again with "밝게", without reopening it.
TEST(X11FirstUse, TheOpenSettingsWindowTurnsDarkAndLightAgainWithTheAppearanceMenu) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    Home h(R"({"app.onboardingDone":true,"settings.lastPane":"general"})");
    const QPoint menu = appearanceMenuOffset(h.dir.file(""));

    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();
    Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << h.output();
    std::optional<capture::test::FoundWindow> window;
    ASSERT_TRUE(eventually([&] { return bool(window = shown(d, "브리스클릿 캡처 설정")); })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The sidebar's list below its last pane, the empty end of its search field, and the pane's
    // own background at the bottom right: the darkest and lightest of them.
    const std::vector<QPoint> probes = {
        {95, window->height - 30}, {160, 26}, {window->width - 30, window->height - 12}};
    auto both = [&] {
        int darkest = 255, lightest = 0;
        for (const QPoint& at : probes) {
            const int l = lightnessAt(d, window->window, at.x(), at.y());
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
        return std::pair{darkest, lightest};
    };
    ASSERT_GT(both().first, 180) << "the settings window opens light on this desktop";

    // The menu lists "시스템", "밝게", "어둡게": the arrow keys walk it from the top.
    auto choose = [&](int downs) {
        focus(d, window->window);
        click(d, window->x + menu.x(), window->y + menu.y());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int i = 0; i < downs; ++i) other.press({}, XK_Down);
        other.press({}, XK_Return);
    };
    choose(3);
    EXPECT_TRUE(eventually([&] { return both().second < 90; }))
        << "after \"어둡게\" the lightest of sidebar, search field and pane is " << both().second;
    choose(2);
    EXPECT_TRUE(eventually([&] { return both().first > 180; }))
        << "after \"밝게\" the darkest of sidebar, search field and pane is " << both().first;

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}
