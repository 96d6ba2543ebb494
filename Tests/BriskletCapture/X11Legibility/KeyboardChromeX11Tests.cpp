// The recording's panels, the editor's option bars and the settings panes from the keyboard, in
// the real application on the private X server this folder runs on: Tab reaches each control
// once in a ring, Space and Return work what Tab reached, Esc closes what it closes, and a
// control below a pane's fold is scrolled into view when Tab reaches it. Where the controls
// stand comes from the same window laid out in this process at the real one's size; which one
// holds the focus, where only the running application knows, from its own census.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QToolButton>

#include "KeyboardReach.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/EditorPanels/EditorPropertyBar.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Recording/Chrome/RecordingBar.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/EditorTool.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/SettingsMirror.h"
#include "Support/X11Keyboard.h"
#include "Support/X11RealEditor.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;
namespace reach = capture::test::KeyboardReach;

namespace {

// What the running application's census says of one of its windows: where it is, what its texts
// and controls say, and the widget that holds the keyboard in it.
struct Seen {
    std::string className, title;
    QRect frame;
    std::vector<std::string> texts, controls;
    struct Focus {
        std::string id, what;
        QRect area;
        bool whole = false;
        std::string scrolled;  // every scroll view's offsets
    };
    std::optional<Focus> focus;
    // Whether a text or control of the window says `text`, or begins with `text…` when it ends so.
    bool says(const std::string& text) const {
        const bool begins = text.ends_with("…");
        const std::string quoted = " \"" + (begins ? text.substr(0, text.size() - 3) : text + "\"");
        for (const auto* list : {&texts, &controls})
            for (const std::string& t : *list)
                if (begins ? t.find(quoted) != std::string::npos : t.ends_with(quoted)) return true;
        return false;
    }
};

QRect rectIn(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

// Asks the application at `path` for its census; nothing when it does not answer.
std::vector<Seen> ask(const std::string& path) {
    std::ofstream(path + ".want") << "";
    if (!test::waitForEvents([&] { return !fs::exists(path + ".want"); }, 5000)) return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<Seen> out;
    for (const QJsonValue& w : QJsonDocument::fromJson(file.readAll()).object().value("windows").toArray()) {
        const QJsonObject o = w.toObject();
        Seen seen{o.value("class").toString().toStdString(), o.value("title").toString().toStdString(),
                  rectIn(o.value("frame")), {}, {}, std::nullopt};
        for (const QJsonValue& e : o.value("entries").toArray())
            (e.toObject().value("kind").toString() == "text" ? seen.texts : seen.controls)
                .push_back(e.toObject().value("what").toString().toStdString());
        if (const QJsonObject f = o.value("focus").toObject(); !f.isEmpty())
            seen.focus = Seen::Focus{f.value("id").toString().toStdString(), f.value("what").toString().toStdString(),
                                     rectIn(f.value("area")), f.value("whole").toBool(),
                                     QJsonDocument(f.value("scrolled").toArray()).toJson().toStdString()};
        out.push_back(std::move(seen));
    }
    return out;
}

// The shown window titled `title` (and showing `text`, when given), or none.
std::optional<Seen> find(const std::vector<Seen>& windows, const std::string& title, const std::string& text = {}) {
    for (const Seen& w : windows)
        if ((w.title == title || w.className.ends_with(title)) && (text.empty() || w.says(text))) return w;
    return std::nullopt;
}

std::string listed(const std::vector<Seen>& windows) {
    std::string out;
    for (const Seen& w : windows) out += w.className + " \"" + w.title + "\"\n";
    return out;
}

// The application, started past its onboarding with its census on; `more` is added to its
// stored defaults before it starts.
class RunningApp {
public:
    explicit RunningApp(const std::function<void(UserDefaults&)>& more = {}) {
        {
            UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
            defaults.setBool("app.onboardingDone", true);
            if (more) more(defaults);
            defaults.flush();
        }
        h.env.emplace_back("BRISKLET_TEST_CENSUS", h.file("census.json"));
        app = std::make_unique<test::Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
    }
    ~RunningApp() {
        ::kill(app->pid(), SIGTERM);
        app->wait();
    }
    bool started() {
        return test::waitForEvents([&] { return test::occurrences(h.log(), "[app] hot keys registered: ") >= 1; },
                                   20000);
    }
    std::vector<Seen> census() { return ask(h.file("census.json")); }
    // Until `title` shows (with `text`), then after `settle` ms as it shows then.
    std::optional<Seen> await(const std::string& title, const std::string& text = {}, int settle = 600) {
        if (!test::waitForEvents([&] { return find(census(), title, text).has_value(); }, 15000)) return std::nullopt;
        test::settleEvents(settle);
        return find(census(), title, text);
    }
    bool gone(const std::string& title, const std::string& text = {}) {
        return test::waitForEvents([&] { return !find(census(), title, text); }, 8000);
    }
    std::string defaultsFile() const { return h.home + "/config/Brisklet Capture/defaults.json"; }

    test::AppHome h;
    std::unique_ptr<test::Process> app;
};

// After `walk`, with the focus where Tab reached `from`, Tab on to `to`: false when the walk
// reached either never.
bool tabFrom(test::X11User& user, const reach::Walk& walk, QWidget* from, QWidget* to) {
    auto at = [&](QWidget* w) -> long {
        const auto i = std::find(walk.shown.begin(), walk.shown.end(), w);
        if (i == walk.shown.end()) return -1;
        const auto v = std::find(walk.visits.begin(), walk.visits.end() - 1, int(i - walk.shown.begin()));
        return v == walk.visits.end() - 1 ? -1 : v - walk.visits.begin();
    };
    const long round = long(walk.visits.size()) - 1, a = at(from), b = at(to);
    if (a < 0 || b < 0) return false;
    for (long i = 0; i < (b - a + round) % round; ++i) {
        user.press(XK_Tab);
        test::settleEvents(150);
    }
    return true;
}

class X11KeyboardRecording : public ::testing::Test {};

}  // namespace

// One preparation after another in one application: Tab walks the toolbar, Space opens the
// options menu (Esc closes it and leaves the toolbar), turns a switch and cancels; Return starts
// the countdown, which shows "Esc 취소" and which Esc cancels back to the toolbar; Space on the
// record button reached by Tab starts the recording, whose bar never takes the keyboard from the
// window the user works in and whose pause and stop answer their keys.
TEST_F(X11KeyboardRecording, TheToolbarCountdownAndBarWorkFromTheKeyboard) {
    const std::string title = "Brisklet Capture recording";
    RunningApp a([](UserDefaults& defaults) {
        auto prefs = RecordingPreferences::box(defaults).load();
        // No sound server here: the microphone would ask in an alert of its own.
        prefs.microphone = false;
        prefs.countdown = 3;
        RecordingPreferences::box(defaults).save(prefs);
        CapturePreferences capture = CapturePreferences::box(defaults).load();
        capture.recordingCard = false;
        CapturePreferences::box(defaults).save(capture);
        ShortcutOverrides shortcuts;
        shortcuts["record.stop"].shortcut = Shortcut{29, KeyCodes::control | KeyCodes::option, "0"};
        shortcuts["record.pause"].shortcut = Shortcut{35, KeyCodes::control | KeyCodes::option, "P"};
        SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &defaults).save(shortcuts);
    });
    ASSERT_TRUE(a.started()) << a.h.log() << a.h.output();
    test::X11User user(40);
    test::OtherClient keys;
    auto prepare = [&]() -> std::optional<Seen> {
        user.moveTo(640, 300);
        keys.press({XK_Control_L, XK_Shift_L}, XK_5);
        // The toolbar takes the keyboard once it shows; the pointer off it draws no hover.
        std::optional<Seen> bar = a.await(title, "녹화", 700);
        user.moveTo(4, 790);
        test::settleEvents(300);
        return bar;
    };

    std::optional<Seen> toolbar = prepare();
    ASSERT_TRUE(toolbar) << listed(a.census()) << a.h.log();
    const QRect onScreen = toolbar->frame;
    // The same toolbar laid out here, from the same preferences and output size.
    fs::copy_file(a.defaultsFile(), a.h.file("layout-defaults.json"));
    UserDefaults layoutDefaults(a.h.file("layout-defaults.json"));
    app::PreparationModel model(&layoutDefaults);
    for (const std::string& text : toolbar->texts)
        if (text.starts_with("QLabel \"") && text.find(" × ") != std::string::npos)
            model.publishSizeText(QString::fromStdString(text.substr(8, text.size() - 9)));
    app::PreparationToolbar local(model);
    local.setAttribute(Qt::WA_DontShowOnScreen);
    local.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    ASSERT_EQ(local.size(), onScreen.size()) << "laid out as there";

    ASSERT_FALSE(reach::scrolls(&local));
    EXPECT_EQ(reach::unreached(&local), "");
    const reach::Walk walk = reach::walk(user, &local, onScreen);
    EXPECT_EQ(walk.faults, "");
    ASSERT_FALSE(walk.visits.empty());
    ASSERT_GE(walk.visits.front(), 0);
    ASSERT_EQ(walk.shown[size_t(walk.visits.front())], local.cancelButton()) << "the first Tab reaches 취소";

    // Space on the options button opens its menu; Esc closes the menu alone.
    QWidget* options = local.optionsButton();
    ASSERT_TRUE(tabFrom(user, walk, local.cancelButton(), options));
    user.press(XK_space);
    EXPECT_TRUE(a.await("QMenu", {}, 300)) << "Space opened no menu: " << listed(a.census());
    user.press(XK_Escape);
    EXPECT_TRUE(a.gone("QMenu")) << listed(a.census());
    ASSERT_TRUE(find(a.census(), title, "녹화")) << "Esc on the menu closed the toolbar";
    // Space turns the system-audio switch reached by Tab, and again back.
    QWidget* audio = local.effectButton(&RecordingPreferences::systemAudio);
    ASSERT_TRUE(tabFrom(user, walk, options, local.cancelButton()));
    EXPECT_EQ(reach::keyTurns(user, walk, onScreen, audio), "") << "Space on the system-audio switch";
    // Space on 취소 ends the preparation.
    ASSERT_TRUE(tabFrom(user, walk, audio, local.cancelButton()));
    user.press(XK_space);
    EXPECT_TRUE(a.gone(title)) << "Space on 취소 left the preparation: " << listed(a.census());

    // Return records; the countdown says how to cancel it, and Esc does, back to the toolbar.
    toolbar = prepare();
    ASSERT_TRUE(toolbar) << listed(a.census());
    user.press(XK_Return);
    std::optional<Seen> countdown = a.await(title, "Esc 취소", 100);
    ASSERT_TRUE(countdown) << "Return started no countdown: " << listed(a.census());
    user.press(XK_Escape);
    EXPECT_TRUE(a.gone(title, "Esc 취소"));
    toolbar = a.await(title, "녹화", 700);
    ASSERT_TRUE(toolbar) << "the toolbar did not come back: " << listed(a.census());
    // Past the end the countdown would have had.
    test::settleEvents(2500);
    EXPECT_FALSE(find(a.census(), title, "00:0…")) << "a recording started after Esc";

    // Space on 녹화 reached by Tab records, after the countdown. The bar never takes the
    // keyboard from the window the user works in: Tab reaches none of it.
    user.press(XK_Tab);
    test::settleEvents(300);
    ASSERT_TRUE(tabFrom(user, walk, local.cancelButton(), local.recordButton()));
    user.press(XK_space);
    // The bar, found by its clock, and laid out here to tell where its pause button is.
    std::optional<Seen> bar = a.await(title, "00:0…", 1500);
    ASSERT_TRUE(bar) << "Space on 녹화 started no recording: " << listed(a.census()) << a.h.log();
    EXPECT_FALSE(bar->focus) << "the bar took the keyboard: " << bar->focus->what;
    user.press(XK_Tab);
    test::settleEvents(300);
    bar = find(a.census(), title, "00:0…");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->focus) << "Tab reached " << bar->focus->what;
    app::RecordingBar shape(nullptr);
    shape.setAttribute(Qt::WA_DontShowOnScreen);
    shape.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ASSERT_EQ(shape.size(), bar->frame.size()) << "laid out as there";
    QWidget* pause = shape.buttons()[0];
    const QRect pauseAt(pause->mapTo(&shape, QPoint()), pause->size());
    auto pauseLook = [&] { return test::Legibility::grabScreen(user.display(), bar->frame).copy(pauseAt); };

    // What its buttons do, the keys of their commands do: pause shows the bar paused and the
    // same key resumes; stop ends the recording.
    const QImage recording = pauseLook();
    keys.press({XK_Super_L, XK_Alt_L}, XK_p);
    EXPECT_TRUE(test::waitForEvents(
        [&] { return reach::changed(recording, pauseLook(), recording.rect()) >= reach::kRingPixels; }, 3000))
        << "the pause key did not pause";
    keys.press({XK_Super_L, XK_Alt_L}, XK_p);
    EXPECT_TRUE(test::waitForEvents(
        [&] { return reach::changed(recording, pauseLook(), recording.rect()) < reach::kRingPixels; }, 3000))
        << "the pause key did not resume";
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    EXPECT_TRUE(a.gone(title)) << "the stop key left the recording running: " << listed(a.census());
}

namespace {

class X11KeyboardOptionBars : public test::X11RealEditorTest {};

// Whether a scroll view of `window` holds more than it shows now (a bar whose controls ask for a
// little more height than it has is squeezed, not scrolled).
bool overflows(QWidget* window) {
    for (QScrollArea* area : window->findChildren<QScrollArea*>())
        if (area->isVisibleTo(window) && area->widget() &&
            (area->widget()->width() > area->viewport()->width() ||
             area->widget()->height() > area->viewport()->height()))
            return true;
    return false;
}

// Presses Tab on the real window at `onScreen`, as `local` lays it out, from the control `from`
// that holds the focus, until `enough` says so of the controls reached (at most `most` presses).
// After each press, the control reached is the one that looks most unlike itself in `base`, the
// window before the first press; null when none does (the Tab stopped where no ring shows).
std::vector<QWidget*> tabAlong(test::X11User& keys, QWidget* local, const QRect& onScreen, QWidget* from,
                               const std::function<bool(const std::vector<QWidget*>&)>& enough, size_t most = 40) {
    const std::vector<QWidget*> shown = reach::controls(local);
    const QImage base = test::Legibility::grabScreen(keys.display(), onScreen);
    std::vector<QWidget*> out;
    while (out.size() < most && !enough(out)) {
        keys.press(XK_Tab);
        test::settleEvents(40);
        const QImage now = test::Legibility::grabScreen(keys.display(), onScreen);
        QWidget* best = nullptr;
        int largest = reach::kRingPixels - 1;
        for (QWidget* c : shown) {
            if (c == from) continue;  // it wore the ring in `base`
            const QRect area = test::Legibility::shownWhole(c, local);
            if (const int n = reach::changed(base, now, area); n > largest) largest = n, best = c;
        }
        out.push_back(best);
    }
    return out;
}

}  // namespace

// Each tool's option bar in one editor, tool after tool chosen by Space on its button reached by
// Tab: Tab goes from the tool's button along the rest of the toolbar into the bar, reaches each
// of its controls once in a ring, and leaves it for the bottom bar; Shift+Tab goes back to the
// next tool's button.
TEST_F(X11KeyboardOptionBars, TabReachesEveryControlOfEachToolsOptionBarInARing) {
    ASSERT_NO_FATAL_FAILURE(openPicture(1100, 560));
    const QRect onScreen(editor->x, editor->y, editor->width, editor->height);
    app::ImageEditorView& local = *mirror;
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    user.moveTo(onScreen.right() + 20, onScreen.bottom() + 20);
    // The layout here stores its last tool as the editor's own preference: the next editor laid
    // out in this process starts with the tool this one started with, as a fresh one does.
    struct Restore {
        app::ImageEditorView& view;
        EditorTool tool;
        ~Restore() { view.model().setTool(tool); }
    } restore{local, local.model().tool()};
    // The tool shown at first and the rectangle's bar are walked with the rest of the editor.
    std::vector<EditorTool> tools;
    for (EditorTool tool : allCases<EditorTool>())
        if (tool != local.model().tool() && tool != EditorTool::rectangle) tools.push_back(tool);
    ASSERT_EQ(tools.size(), 12u);
    // Quicker hands than the fixture's: twelve bars of some five controls, and the way to each.
    test::X11User keys(10);
    test::OtherClient shift;
    // In the option bar the window shows now (it holds more than one).
    auto inBar = [&](QWidget* w) {
        for (auto* b : local.findChildren<app::EditorPropertyBar*>())
            if (w && b->isVisibleTo(&local) && b->isAncestorOf(w)) return true;
        return false;
    };
    // From the start of the window on to the first tool's button.
    QWidget* first = local.toolbar()->toolButton(tools.front());
    // (The canvas on the way is a stop that shows no ring.)
    std::vector<QWidget*> way = tabAlong(keys, &local, onScreen, nullptr,
                                         [&](const std::vector<QWidget*>& r) { return !r.empty() && r.back() == first; });
    ASSERT_TRUE(!way.empty() && way.back() == first) << "Tab never reached the button of the first tool";
    for (size_t t = 0; t < tools.size(); ++t) {
        const EditorTool tool = tools[t];
        const std::string name(EditorTools::title(tool));
        keys.press(XK_space);
        test::settleEvents(300);
        local.model().setTool(tool);
        for (int k = 0; k < 10; ++k) QApplication::processEvents();
        ASSERT_FALSE(overflows(&local)) << "the option bar of the " << name << " is larger than it shows";
        EXPECT_EQ(reach::unreached(&local), "") << "the option bar of the " << name;
        std::vector<QWidget*> barControls;
        for (QWidget* c : reach::controls(&local))
            if (inBar(c)) barControls.push_back(c);
        // Along the rest of the toolbar and the bar, to the first control after them (the canvas on
        // the way shows no ring).
        const std::vector<QWidget*> reached =
            tabAlong(keys, &local, onScreen, local.toolbar()->toolButton(tool), [&](const std::vector<QWidget*>& r) {
                return !r.empty() && r.back() && !inBar(r.back()) && !local.toolbar()->isAncestorOf(r.back());
            });
        std::string faults;
        for (QWidget* c : barControls) {
            const long times = std::count(reached.begin(), reached.end(), c);
            if (times != 1) faults += reach::describe(c) + " is reached " + std::to_string(times) + " times in a ring\n";
        }
        // Where the focus stands after a fault is not known: the bars after it would fail for it.
        std::string along;  // what Tab reached, to tell where it went instead
        for (QWidget* c : reached) along += (c ? reach::describe(c) : std::string("(no ring)")) + ", ";
        ASSERT_EQ(faults, "") << "the option bar of the " << name << "; Tab reached " << along;
        if (t + 1 == tools.size()) break;
        // Back to the next tool's button, which the way along passed.
        const auto next = std::find(reached.begin(), reached.end(), local.toolbar()->toolButton(tools[t + 1]));
        ASSERT_NE(next, reached.end()) << "the way from the " << name << " passed no next tool";
        for (auto i = next + 1; i != reached.end(); ++i) {
            shift.press({XK_Shift_L}, XK_Tab);
            test::settleEvents(30);
        }
        test::settleEvents(100);
    }
}

namespace {

// One round of Tab through a window of the running application, told by its census: what each
// Tab reached and the window then.
struct CensusWalk {
    std::string faults;
    std::vector<Seen::Focus> reached;
    std::vector<QImage> frames;
};

// Presses Tab in the window titled `title`, which holds the keyboard, until the focus comes back
// to where the first Tab put it. The faults, one a line: a Tab that leaves the window or reaches
// a control that does not show whole (below the fold, not scrolled into view), a control reached
// twice in the round, or reached without a ring (where another Tab left the window scrolled
// alike), a round that does not close.
CensusWalk censusWalk(test::X11User& user, RunningApp& a, const std::string& title, size_t most = 200) {
    CensusWalk w;
    std::map<std::string, int> times;
    for (size_t i = 0; i <= most; ++i) {
        user.press(XK_Tab);
        test::settleEvents(30);
        const std::vector<Seen> windows = a.census();
        const std::optional<Seen> window = find(windows, title);
        if (!window || !window->focus) {
            w.faults += "Tab " + std::to_string(i + 1) + " left the window; the focus is in:";
            for (const Seen& other : windows)
                if (other.focus) w.faults += " " + other.className + " \"" + other.title + "\" at " + other.focus->what;
            w.faults += "\n";
            return w;
        }
        if (!w.reached.empty() && window->focus->id == w.reached.front().id) break;
        if (i == most) w.faults += "Tab does not come back round in " + std::to_string(most) + " presses\n";
        const Seen::Focus& f = *window->focus;
        if (++times[f.id] == 2) w.faults += f.what + " is reached twice\n";
        if (!f.whole) w.faults += f.what + " is not scrolled into view when Tab reaches it\n";
        w.reached.push_back(f);
        w.frames.push_back(test::Legibility::grabScreen(user.display(), window->frame));
    }
    for (size_t i = 0; i < w.reached.size(); ++i) {
        const Seen::Focus& f = w.reached[i];
        bool compared = false, ringed = false;
        for (size_t j : {i - 1, i + 1})
            if (j < w.reached.size() && w.reached[j].scrolled == f.scrolled && w.reached[j].id != f.id) {
                compared = true;
                // A frameless field's ring is drawn by the row around it, a little outside the field.
                const int around = f.what.starts_with("QLineEdit") ? 8 : 0;
                const QRect area = f.area.adjusted(-around, -around, around, around);
                ringed = ringed || reach::changed(w.frames[j].copy(area), w.frames[i].copy(area),
                                                  QRect(QPoint(), area.size())) >= reach::kRingPixels;
            }
        if (compared && !ringed) w.faults += f.what + " shows no ring when Tab reaches it\n";
    }
    return w;
}

class X11KeyboardSettingsPanes : public ::testing::Test {};

}  // namespace

// The panes taller than the window and the tray pane, in the running application: Tab reaches
// every control once in a ring, and one below the fold is scrolled into view when Tab reaches it;
// Space turns a switch of the tray pane.
TEST_F(X11KeyboardSettingsPanes, TabScrollsEachControlIntoViewAndReachesEveryOneInARing) {
    const std::string title = "브리스클릿 캡처 설정";
    RunningApp a([](UserDefaults& defaults) { defaults.setString("settings.lastPane", "general"); });
    ASSERT_TRUE(a.started()) << a.h.log() << a.h.output();
    test::X11User user(15);
    // Started again without files, the application opens its settings.
    test::Process again({}, a.h.dir.path(), a.h.env, a.h.file("again.txt"));
    EXPECT_EQ(again.wait(), 0) << a.h.output();
    std::optional<Seen> window = a.await(title, {}, 800);
    ASSERT_TRUE(window) << listed(a.census()) << a.h.log();
    const QRect onScreen = window->frame;

    fs::copy_file(a.defaultsFile(), a.h.file("mirror-defaults.json"));
    test::SettingsMirror layout(a.h.file("mirror-defaults.json"), "general", onScreen.size());
    test::withSettingsMirror(layout, [&](app::CaptureSettingsView& view, QWidget& local) {
        // Off the screen: shown there, the layout would take the keyboard and the clicks.
        local.hide();
        local.setAttribute(Qt::WA_DontShowOnScreen);
        local.show();
        for (int k = 0; k < 10; ++k) QApplication::processEvents();
        // The two tallest panes stand for the rest, which scroll in the same view (a long walk
        // each); BRISKLET_KEYBOARD_PANE walks any one.
        const char* only = std::getenv("BRISKLET_KEYBOARD_PANE");
        std::vector<std::pair<int, std::string>> tallest;
        for (const auto& [id, button] : view.visiblePaneButtons()) {
            button->click();
            for (int k = 0; k < 10; ++k) QApplication::processEvents();
            int height = 0;
            for (QScrollArea* area : local.findChildren<QScrollArea*>())
                if (area->isVisibleTo(&local) && area->widget())
                    height = std::max(height, area->widget()->sizeHint().height());
            if (id != "menubar" && reach::scrolls(&local)) tallest.emplace_back(height, id);
        }
        std::sort(tallest.rbegin(), tallest.rend());
        int scrolling = 0;
        for (const auto& [id, button] : view.visiblePaneButtons()) {
            const bool walked = id == "menubar" || (tallest.size() > 0 && tallest[0].second == id) ||
                                (tallest.size() > 1 && tallest[1].second == id);
            if (only ? id != only : !walked) continue;
            button->click();
            for (int k = 0; k < 10; ++k) QApplication::processEvents();
            scrolling += id != "menubar";
            const QPoint at = onScreen.topLeft() + button->mapTo(&local, button->rect().center());
            user.moveTo(at.x(), at.y());
            user.button(true);
            user.button(false);
            test::settleEvents(700);
            user.moveTo(onScreen.right() + 20, onScreen.bottom() + 20);
            test::settleEvents(300);
            const CensusWalk walk = censusWalk(user, a, title);
            EXPECT_EQ(walk.faults, "") << "the settings on " << id << ", " << walk.reached.size() << " reached";
            // There the tray pane lists the menu's commands too, which only the running
            // application has.
            EXPECT_GE(walk.reached.size(), reach::tabStops(&local).size()) << "the settings on " << id;
            if (id != "menubar") continue;
            // The first switch of the pane, where it shows in the layout here.
            QWidget* toggle = nullptr;
            for (QWidget* c : reach::controls(&local))
                if (!toggle && dynamic_cast<app::ToggleSwitch*>(c)) toggle = c;
            ASSERT_TRUE(toggle) << "the tray pane shows no switch";
            const auto* switchButton = static_cast<QAbstractButton*>(toggle);
            const std::string label =
                (switchButton->text().isEmpty() ? switchButton->accessibleName() : switchButton->text()).toStdString();
            size_t k = 0;
            while (k < walk.reached.size() && !walk.reached[k].what.ends_with(" \"" + label + "\"")) ++k;
            std::string all;
            for (const Seen::Focus& f : walk.reached) all += f.what + ", ";
            ASSERT_LT(k, walk.reached.size()) << "Tab never reached " << reach::describe(toggle) << ": " << all;
            // The focus is back where the first Tab put it, and the pane scrolled to its end: Tab
            // comes to the switch again from the sidebar, and the pane scrolls back to it.
            for (size_t i = 0; i < k; ++i) {
                user.press(XK_Tab);
                test::settleEvents(100);
            }
            test::settleEvents(300);
            const std::optional<Seen> now = find(a.census(), title);
            ASSERT_TRUE(now && now->focus && now->focus->id == walk.reached[k].id)
                << "Tab did not come to " << reach::describe(toggle) << " again";
            EXPECT_TRUE(now->focus->whole) << reach::describe(toggle) << " is not scrolled into view when Tab comes back";
            const QRect area = now->focus->area;
            const QImage before = test::Legibility::grabScreen(user.display(), onScreen).copy(area);
            user.press(XK_space);
            test::settleEvents(400);
            EXPECT_GE(reach::changed(before, test::Legibility::grabScreen(user.display(), onScreen).copy(area),
                                     before.rect()),
                      reach::kRingPixels)
                << "Space did not turn " << reach::describe(toggle);
            user.press(XK_space);
            test::settleEvents(400);
            EXPECT_LT(reach::changed(before, test::Legibility::grabScreen(user.display(), onScreen).copy(area),
                                     before.rect()),
                      reach::kRingPixels)
                << "Space again did not turn " << reach::describe(toggle) << " back";
        }
        if (!std::getenv("BRISKLET_KEYBOARD_PANE")) {
            EXPECT_GE(scrolling, 1) << "panes taller than the window";
        }
    });
}
