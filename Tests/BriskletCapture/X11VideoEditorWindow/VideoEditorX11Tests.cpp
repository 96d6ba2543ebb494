// The video editor as a user reaches it in the real application on a private X server: a movie
// given on the command line opens its window; a drag on the end handle trims it, the speed menu
// doubles it, and "새 파일로 내보내기" keeps "브리스클릿 영상 편집 …" in the recordings folder
// with the trimmed length halved and a row in the history, as an MP4 and then as a GIF. On a movie
// of one flat colour, the backdrop style and the caption picked in "확대·배경·자막" are in the
// exported frames: the gradient in the margins, the movie inside, the caption box above its bottom.
//
// The test moves the pointer, so it runs its own server (Xvfb with openbox), started before its
// Qt application connects to $DISPLAY. Where a control stands is read from the same editor laid
// out in this process at the window's size (never shown on the screen).
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>


#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Video/VideoEditorWindow.h"
#include "BriskletCapture/Video/VideoEffectsPane.h"
#include "BriskletCapture/Video/VideoExportBar.h"
#include "BriskletCapture/Video/VideoExportPane.h"
#include "BriskletCapture/Video/VideoPlayBar.h"
#include "BriskletCapture/Video/VideoTimelineView.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "Platform/Qt/QtCaptionTypesetter.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/HistoryRows.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {

test::ProcessX11Server privateServer("1280x800");

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

// The container's length as ffprobe reads it, in seconds; negative when it cannot.
double probeDuration(const fs::path& file) {
    const std::string out =
        run("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file.string() + "'");
    try {
        return std::stod(out);
    } catch (...) {
        return -1;
    }
}

// The movie's frame at `seconds` as ffmpeg decodes it; null when it cannot.
QImage frameAt(const fs::path& file, double seconds, const fs::path& png) {
    const std::string command = "ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i '" + file.string() +
                                "' -frames:v 1 '" + png.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
}

// The largest difference of one channel between two colours.
int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

std::vector<fs::path> kept(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == extension && e.path().filename().string().rfind("브리스클릿 영상 편집", 0) == 0)
            files.push_back(e.path());
    return files;
}

class X11VideoEditor : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0 || std::system("ffprobe -version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "the ffmpeg tools make and measure the movies";
        movie = h.file("Clip.mp4");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x180:r=10 -f lavfi -i sine=f=440:r=48000 "
                               "-t 4 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + movie + "'")
                                  .c_str()),
                  0);
        duration = probeDuration(movie);
        ASSERT_GT(duration, 3.5);
    }

    void TearDown() override {
        mirror.reset();
        test::settleEvents(20);
        MainActor::setExecutor(nullptr);
    }

    std::string log() const { return h.log() + h.output(); }

    // Where a control of the mirror lies on the screen: the window's controls keep their place
    // from its bottom edge (the preview above takes whatever height is left).
    QPoint onScreen(QWidget* w, QPoint local) const {
        const QPoint m = w->mapTo(mirror.get(), local);
        return {window->x + m.x(), window->y + window->height - (mirror->height() - m.y())};
    }
    QPoint centre(QWidget* w) const { return onScreen(w, w->rect().center()); }
    void click(const QPoint& p) {
        user.moveTo(p.x(), p.y());
        user.button(true);
        user.button(false);
    }
    void wheelDown(int steps) {
        ::Display* d = user.display();
        for (int i = 0; i < steps; ++i) {
            XTestFakeButtonEvent(d, 5, True, CurrentTime);
            XTestFakeButtonEvent(d, 5, False, CurrentTime);
            XSync(d, False);
            test::settleEvents(150);
        }
    }

    // Starts the application on `file`, waits for its editor window titled `title`, and lays out
    // the mirror at the window's size with the file loaded.
    void open(const std::string& file, const std::string& title) {
        binary = std::make_unique<test::Process>(std::vector<std::string>{file}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(binary->pid(), 0);
        ::Display* d = user.display();
        ASSERT_TRUE(test::waitForEvents([&] { return bool(window = test::findWindow(d, DefaultRootWindow(d), title)); },
                                        20000))
            << "no editor window: " << log();
        test::settleEvents(1500);
        window = test::findWindow(d, DefaultRootWindow(d), title);
        ASSERT_TRUE(window);

        app::VideoEditorModel::Services services;
        services.scheduler = std::make_shared<platform::QtScheduler>();
        services.background = std::make_shared<TaskPoolExecutor>();
        services.makeAudioSink = [] { return std::make_unique<app::NullAudioSink>(); };
        mirror = std::make_unique<app::VideoEditorView>(Url::fileURL(file), [](const MediaItem&) {}, services);
        mirror->setAttribute(Qt::WA_DontShowOnScreen);
        mirror->resize(window->width, window->height);
        mirror->show();
        editor = mirror->movieEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(test::waitForEvents([&] { return editor->model().source().has_value(); }, 10000));
        test::settleEvents(200);
    }

    test::AppHome h{R"({"app.onboardingDone":true})"};
    test::X11User user{40};
    std::string movie;
    double duration = 0;
    std::unique_ptr<test::Process> binary;
    std::optional<test::FoundWindow> window;
    std::unique_ptr<app::VideoEditorView> mirror;
    app::VideoMovieEditor* editor = nullptr;
};

TEST_F(X11VideoEditor, ATrimmedDoubledMovieIsKeptAsAnMP4AndAGIFWithTheirHistoryRowsAndCards) {
    // The newest card's edit on a key of the test's own: Super+Alt+J.
    {
        UserDefaults stored(h.home + "/config/Brisklet Capture/defaults.json");
        ShortcutOverrides overrides;
        overrides["card.editLatest"] = ShortcutOverride{Shortcut{38, 0x1800, "J"}};
        const std::string json = coding::serialize(coding::encode(overrides));
        stored.setData("settings.shortcuts", std::vector<uint8_t>(json.begin(), json.end()));
    }
    ASSERT_NO_FATAL_FAILURE(open(movie, "Clip.mp4"));
    ::Display* d = user.display();

    // The end handle, dragged a quarter of the track to the left: the kept part is 3 s.
    app::VideoTimelineView* timeline = editor->timeline();
    const app::VideoTimelineLayout l = timeline->layout();
    const double sourceDuration = editor->model().source()->duration;
    const QPoint handle = onScreen(timeline, QPoint(int(l.x(sourceDuration) + 5), 40));
    const int dx = -int(std::round(l.trackWidth() / 4));
    user.moveTo(handle.x(), handle.y());
    user.button(true);
    for (int step = 1; step <= 5; ++step) user.moveTo(handle.x() + dx * step / 5, handle.y() + step);
    user.button(false);
    const double trimmed = sourceDuration + double(dx) / l.trackWidth() * sourceDuration;

    // Speed 2×: two wheel steps down from 1× on the speed menu.
    user.moveTo(centre(editor->playBar()->speedPicker()).x(), centre(editor->playBar()->speedPicker()).y());
    wheelDown(2);

    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    const std::string support = h.home + "/data/Brisklet Capture";
    click(centre(editor->exportBar()->exportButton()));
    ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".mp4").size() == 1; }, std::chrono::seconds(60)))
        << log();
    const fs::path mp4 = kept(recordings, ".mp4").front();
    EXPECT_NEAR(probeDuration(mp4), trimmed / 2, 0.2) << mp4;
    EXPECT_TRUE(test::eventually([&] { return test::historyRows(support, mp4.filename().string()) == 1; })) << log();

    // The same edit as a GIF: the format's third segment.
    auto segments = editor->exportPane()->formatPicker()->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 3);
    click(centre(segments[2]));
    test::settleEvents(300);
    click(centre(editor->exportBar()->exportButton()));
    ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".gif").size() == 1; }, std::chrono::seconds(60)))
        << log();
    const fs::path gif = kept(recordings, ".gif").front();
    EXPECT_NEAR(probeDuration(gif), trimmed / 2, 0.25) << gif;
    EXPECT_TRUE(test::eventually([&] { return test::historyRows(support, gif.filename().string()) == 1; })) << log();
    // The GIF's card: its edit opens the GIF in a window of its own (the resize tool).
    test::OtherClient other;
    other.press({XK_Super_L, XK_Alt_L}, XK_j);
    EXPECT_TRUE(test::waitForEvents([&] { return bool(test::findWindow(d, DefaultRootWindow(d), gif.filename().string())); },
                                    15000))
        << log();
    // The movie itself is never written.
    EXPECT_NEAR(probeDuration(movie), duration, 1e-6);
}

TEST_F(X11VideoEditor, TheBackdropAndCaptionChosenInTheEffectsPaneAreInTheExportedMovie) {
    // One flat colour, so whatever is not that colour in the export is the treatment's.
    const std::string solid = h.file("Solid.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0xC87828:s=640x360:r=30 -t 2 -c:v libx264 "
                           "-pix_fmt yuv420p '" + solid + "'")
                              .c_str()),
              0);
    ASSERT_NO_FATAL_FAILURE(open(solid, "Solid.mp4"));
    app::VideoEffectsPane* effects = editor->effectsPane();

    // The pane switcher's third segment, then "배경 여백": the mirror follows each step so the
    // swatches and the caption field stand where the window has them now.
    auto panes = editor->paneSwitcher()->findChildren<QAbstractButton*>();
    ASSERT_EQ(panes.size(), 3);
    click(centre(panes[2]));
    editor->setPane(QStringLiteral("effects"));
    test::settleEvents(300);
    click(centre(effects->backdropToggle()));
    effects->backdropToggle()->setChecked(true);
    test::settleEvents(300);
    ASSERT_TRUE(effects->swatchRow()->isVisible());
    // The third style ("바다"), and a caption typed into its field.
    click(centre(effects->swatches()[2]));
    click(centre(effects->captionField()));
    test::settleEvents(200);
    for (KeySym key : {XK_h, XK_e, XK_l, XK_l, XK_o}) user.press(key);
    test::settleEvents(300);

    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    click(centre(editor->exportBar()->exportButton()));
    ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".mp4").size() == 1; }, std::chrono::seconds(60)))
        << log();
    const fs::path mp4 = kept(recordings, ".mp4").front();

    const QImage source = frameAt(solid, 1, h.file("source.png"));
    const QImage shown = frameAt(mp4, 1, h.file("exported.png"));
    ASSERT_FALSE(source.isNull());
    ASSERT_FALSE(shown.isNull()) << mp4;
    ASSERT_EQ(shown.size(), source.size());

    // What the treatment makes of the movie's own frame, drawn here with the same look.
    VideoTreatment treatment;
    treatment.backdrop = true;
    treatment.backdropStyle = 2;
    treatment.end = 2;
    const QImage framed = platform::toQImage(treatment.apply(platform::fromQImage(source), 1))
                              .convertToFormat(QImage::Format_RGB32);
    const QRgb movieColour = source.pixel(320, 180);
    struct Probe {
        const char* where;
        QPoint at;
        bool backdrop;
    };
    const Probe probes[] = {
        {"top-left corner", {8, 8}, true},       {"bottom-right corner", {631, 351}, true},
        {"left margin", {12, 180}, true},        {"top margin", {320, 9}, true},
        {"picture's middle", {320, 140}, false}, {"picture's left", {80, 100}, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.where);
        const QRgb got = shown.pixel(p.at);
        EXPECT_LE(distance(got, framed.pixel(p.at)), 16) << std::hex << got << " vs " << framed.pixel(p.at);
        if (p.backdrop)
            EXPECT_GT(distance(got, movieColour), 60) << std::hex << got;
        else
            EXPECT_LE(distance(got, movieColour), 12) << std::hex << got;
    }

    // The caption: a dark box with white letters, centred above the picture's bottom edge.
    platform::QtCaptionTypesetter typesetter;
    const Image box = typesetter.typeset("hello", 640, 360);
    ASSERT_FALSE(box.isNull());
    const QRect boxRect(320 - box.width() / 2, int(std::lround(360 - 0.08 * 360 - box.height())), box.width(),
                        box.height());
    int dark = 0, white = 0, pixels = 0;
    for (int y = boxRect.top(); y <= boxRect.bottom(); ++y)
        for (int x = boxRect.left(); x <= boxRect.right(); ++x, ++pixels) {
            const QRgb c = shown.pixel(x, y);
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) < 90) ++dark;
            if (std::min({qRed(c), qGreen(c), qBlue(c)}) > 180) ++white;
        }
    EXPECT_GT(dark, pixels / 3) << "box " << boxRect.x() << "," << boxRect.y() << " " << boxRect.width() << "x"
                                << boxRect.height();
    EXPECT_GT(white, pixels / 50);
}


// Types plain text (lower-case letters, digits, '/', '.', '-') with the pointer's client.
void typeText(test::X11User& user, const std::string& text) {
    for (char c : text) {
        KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : c == '-' ? XK_minus : XStringToKeysym(std::string(1, c).c_str());
        user.press(sym);
    }
}

TEST_F(X11VideoEditor, CtrlZAndCtrlShiftZUndoAndRedoATrim) {
    ASSERT_NO_FATAL_FAILURE(open(movie, "Clip.mp4"));
    app::VideoTimelineView* timeline = editor->timeline();
    const app::VideoTimelineLayout l = timeline->layout();
    const double sourceDuration = editor->model().source()->duration;
    const QPoint handle = onScreen(timeline, QPoint(int(l.x(sourceDuration) + 5), 40));
    const int dx = -int(std::round(l.trackWidth() / 2));
    user.moveTo(handle.x(), handle.y());
    user.button(true);
    for (int step = 1; step <= 5; ++step) user.moveTo(handle.x() + dx * step / 5, handle.y() + step);
    user.button(false);
    const double trimmed = sourceDuration + double(dx) / l.trackWidth() * sourceDuration;
    test::settleEvents(300);

    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    test::OtherClient keys;
    // Each key, then an export: the kept length tells what the edit is.
    struct Step {
        const char* name;
        std::vector<KeySym> modifiers;
        double length;
    } steps[] = {{"Ctrl+Z undoes the trim", {XK_Control_L}, sourceDuration},
                 {"Ctrl+Shift+Z redoes it", {XK_Control_L, XK_Shift_L}, trimmed}};
    size_t made = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        keys.press(step.modifiers, XK_z);
        test::settleEvents(400);
        click(centre(editor->exportBar()->exportButton()));
        ++made;
        ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".mp4").size() == made; }, std::chrono::seconds(60)))
            << log();
        fs::path newest;
        for (const fs::path& f : kept(recordings, ".mp4"))
            if (newest.empty() || fs::last_write_time(f) > fs::last_write_time(newest)) newest = f;
        EXPECT_NEAR(probeDuration(newest), step.length, 0.25) << newest;
        test::settleEvents(500);
    }
}

TEST_F(X11VideoEditor, ExportAsIntoAReadOnlyFolderIsRefusedAtOnceInKoreanAndLeavesNothing) {
    // A path typed key by key: plain letters only.
    const std::string folder = "/tmp/bkvro" + std::to_string(::getpid()) + "/locked";
    fs::create_directories(folder);
    const bool immutable = std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0;
    if (!immutable) ::chmod(folder.c_str(), 0555);
    struct Unlock {
        std::string folder;
        bool immutable;
        ~Unlock() {
            if (immutable) (void)std::system(("chattr -i '" + folder + "'").c_str());
            std::error_code ec;
            fs::remove_all(fs::path(folder).parent_path(), ec);
        }
    } unlock{folder, immutable};
    if (!immutable && ::geteuid() == 0) GTEST_SKIP() << "no way to make a folder refuse root here";

    ASSERT_NO_FATAL_FAILURE(open(movie, "Clip.mp4"));
    click(centre(editor->exportBar()->exportAsButton()));
    // The save dialog: its name field has the keyboard.
    test::settleEvents(2500);
    test::OtherClient keys;
    keys.press({XK_Control_L}, XK_a);
    typeText(user, folder + "/clip.mp4");
    const auto asked = std::chrono::steady_clock::now();
    user.press(XK_Return);
    ASSERT_TRUE(test::eventually([&] { return log().find("export ended:") != std::string::npos; }, std::chrono::seconds(20)))
        << log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "the movie was rendered first";
    const std::string text = log();
    EXPECT_NE(text.find("export ended: 이 위치에 저장할 수 없어요. 권한이 없어요."), std::string::npos) << text;
    // The system's own words are the log's.
    EXPECT_NE(text.find("export destination refused: "), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(folder));
    const fs::path working = fs::path(h.home) / "data" / "Brisklet Capture" / "Working";
    EXPECT_TRUE(!fs::exists(working) || fs::is_empty(working));
}

TEST_F(X11VideoEditor, DamagedAndEmptyMoviesGiveKoreanTextsOnly) {
    const std::string damaged = h.file("Damaged.mp4"), empty = h.file("Empty.mp4");
    {
        std::ofstream(damaged) << "this is not a movie at all";
        std::ofstream{empty};
    }
    ::Display* d = user.display();
    binary = std::make_unique<test::Process>(std::vector<std::string>{damaged, empty}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_TRUE(test::eventually([&] { return log().find("editor load failed: ") != std::string::npos &&
                                              log().rfind("editor load failed: ") != log().find("editor load failed: "); },
                                 std::chrono::seconds(20)))
        << log();
    const std::string text = log();
    // What the window shows after "영상을 열 수 없어요." is logged as it is shown; FFmpeg's text only
    // with the editor's note of what failed.
    EXPECT_NE(text.find("editor load failed: 파일이 손상되었어요."), std::string::npos) << text;
    for (size_t at = text.find("editor load failed: "); at != std::string::npos; at = text.find("editor load failed: ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_EQ(std::count_if(line.begin() + 20, line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }), 0)
            << line;
    }
    EXPECT_NE(text.find("Invalid data found"), std::string::npos) << "the library's words are kept in the log";
    (void)d;
}

TEST_F(X11VideoEditor, AMovieDeletedWhileItsWindowIsOpenSaysItCanNoLongerBeRead) {
    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    ASSERT_NO_FATAL_FAILURE(open(movie, "Clip.mp4"));
    fs::remove(movie);
    click(centre(editor->exportBar()->exportButton()));
    ASSERT_TRUE(test::eventually([&] { return log().find("export ended: ") != std::string::npos; }, std::chrono::seconds(30)))
        << log();
    EXPECT_NE(log().find("export ended: 동영상을 더 이상 읽을 수 없어요. 파일을 찾을 수 없어요."), std::string::npos) << log();
    EXPECT_TRUE(kept(recordings, ".mp4").empty());
}


// Playing sound through a private sound server, then leaving by each way out: the sound output is
// let go before what it calls back into, so the application ends cleanly every time.
TEST_F(X11VideoEditor, QuittingAfterPlaybackEndsCleanlyByEveryWayOut) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "pulseaudio is needed";
    test::PrivatePulseAudio pulse;
    h.env.emplace_back("PULSE_SERVER", pulse.server());
    const std::string inputs = "pactl -s '" + pulse.server() + "' list short sink-inputs 2>/dev/null | wc -l";
    struct Way {
        const char* name;
        std::function<void(test::OtherClient&)> leave;
    } ways[] = {
        {"SIGTERM while playing", [this](test::OtherClient&) { ::kill(binary->pid(), SIGTERM); }},
        {"the window closed, then SIGTERM",
         [this](test::OtherClient& keys) {
             keys.press({XK_Control_L}, XK_w);
             test::settleEvents(800);
             ::kill(binary->pid(), SIGTERM);
         }},
        {"the quit menu item (Ctrl+Q)", [](test::OtherClient& keys) { keys.press({XK_Control_L}, XK_q); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(open(movie, "Clip.mp4"));
        click(centre(editor->surface()));
        test::OtherClient keys;
        keys.press({}, XK_space);
        EXPECT_TRUE(test::eventually([&] { return std::stoi("0" + run(inputs)) > 0; }, std::chrono::seconds(10)))
            << "the preview plays into the sound server";
        test::settleEvents(1500);
        way.leave(keys);
        EXPECT_EQ(binary->wait(std::chrono::seconds(20)), 0) << log();
        binary.reset();
        mirror.reset();
    }
}

// An export still writing when its window closes or the application is asked to end: the process
// ends cleanly (a sanitizer's report or a crash makes its status other than 0), keeps no part of
// the movie among the recordings, and leaves no working file of its own behind.
TEST_F(X11VideoEditor, AWindowClosedOrTheApplicationEndedDuringAnExportEndsCleanly) {
    const std::string longer = h.file("Long.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i sine=f=440:r=48000 "
                           "-t 40 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + longer + "'")
                              .c_str()),
              0);
    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    const fs::path working = fs::path(h.home) / "data" / "Brisklet Capture" / "Working";
    auto writing = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(working, ec))
            if (e.is_regular_file() && e.file_size(ec) > 0) return true;
        return false;
    };
    struct Way {
        const char* name;
        std::function<void(test::OtherClient&)> leave;
    } ways[] = {
        {"the window closed, then SIGTERM",
         [this](test::OtherClient& keys) {
             keys.press({XK_Control_L}, XK_w);
             test::settleEvents(1500);
             ::kill(binary->pid(), SIGTERM);
         }},
        {"SIGTERM", [this](test::OtherClient&) { ::kill(binary->pid(), SIGTERM); }},
        {"the quit menu item (Ctrl+Q)", [](test::OtherClient& keys) { keys.press({XK_Control_L}, XK_q); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(open(longer, "Long.mp4"));
        click(centre(editor->exportBar()->exportButton()));
        ASSERT_TRUE(test::eventually(writing, std::chrono::seconds(30))) << "the export began writing: " << log();
        test::OtherClient keys;
        way.leave(keys);
        EXPECT_EQ(binary->wait(std::chrono::seconds(30)), 0) << log();
        EXPECT_TRUE(kept(recordings, ".mp4").empty()) << "an export cut short is no recording";
        EXPECT_FALSE(writing()) << "the working file of the export went with it";
        binary.reset();
        mirror.reset();
    }
}

// Two editor windows of one application, the second movie handed over by a second launch: a GIF
// and then a movie from the first while the second's export is cancelled as its first frames are
// written; then both export again, the first window is closed during its export and the
// application quits during the other's. It ends cleanly (a sanitizer's report or a crash makes its
// status other than 0), keeps exactly the two finished files and leaves no working file.
TEST_F(X11VideoEditor, TwoWindowsExportingCancellingClosingAndQuittingEndCleanly) {
    const std::string first = h.file("First.mp4"), second = h.file("Second.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i sine=f=440:r=48000 "
                           "-t 12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + first + "'")
                              .c_str()),
              0);
    fs::copy_file(first, second);
    const fs::path recordings = fs::path(h.home) / "Videos" / "Brisklet 녹화";
    const fs::path working = fs::path(h.home) / "data" / "Brisklet Capture" / "Working";
    auto writing = [&] {
        int files = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(working, ec))
            if (e.is_regular_file() && e.file_size(ec) > 0) ++files;
        return files;
    };
    ASSERT_NO_FATAL_FAILURE(open(first, "First.mp4"));
    ::Display* d = user.display();
    struct Editor {
        test::FoundWindow window;
        app::VideoEditorView* mirror;
        app::VideoMovieEditor* editor;
    };
    Editor a{*window, mirror.get(), editor};

    test::Process handOver({second}, h.dir.path(), h.env, h.file("second.txt"));
    EXPECT_EQ(handOver.wait(std::chrono::seconds(20)), 0) << "the second launch hands its movie over";
    ASSERT_TRUE(test::waitForEvents([&] { return bool(test::findWindow(d, DefaultRootWindow(d), "Second.mp4")); }, 20000))
        << "no second editor window: " << log();
    test::settleEvents(1500);
    const std::optional<test::FoundWindow> found = test::findWindow(d, DefaultRootWindow(d), "Second.mp4");
    ASSERT_TRUE(found);
    app::VideoEditorModel::Services services;
    services.scheduler = std::make_shared<platform::QtScheduler>();
    services.background = std::make_shared<TaskPoolExecutor>();
    services.makeAudioSink = [] { return std::make_unique<app::NullAudioSink>(); };
    app::VideoEditorView secondMirror(Url::fileURL(second), [](const MediaItem&) {}, services);
    secondMirror.setAttribute(Qt::WA_DontShowOnScreen);
    secondMirror.resize(found->width, found->height);
    secondMirror.show();
    Editor b{*found, &secondMirror, secondMirror.movieEditor()};
    ASSERT_TRUE(b.editor);
    ASSERT_TRUE(test::waitForEvents([&] { return b.editor->model().source().has_value(); }, 10000));

    // The windows may overlap: the one acted on is raised and given the focus first.
    auto activate = [&](const Editor& e) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = e.window.window;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(d);
        test::settleEvents(400);
    };
    auto press = [&](const Editor& e, QWidget* w) {
        activate(e);
        const QPoint m = w->mapTo(e.mirror, w->rect().center());
        click({e.window.x + m.x(), e.window.y + e.window.height - (e.mirror->height() - m.y())});
        test::settleEvents(200);
    };
    auto format = [&](const Editor& e, int segment) {
        auto segments = e.editor->exportPane()->formatPicker()->findChildren<QAbstractButton*>();
        ASSERT_EQ(segments.size(), 3);
        press(e, segments[segment]);
        test::settleEvents(200);
    };

    // A GIF from the first window, then a movie from it beside the second's, cancelled as it writes.
    ASSERT_NO_FATAL_FAILURE(format(a, 2));
    press(a, a.editor->exportBar()->exportButton());
    ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".gif").size() == 1; }, std::chrono::seconds(90))) << log();
    ASSERT_NO_FATAL_FAILURE(format(a, 0));
    press(a, a.editor->exportBar()->exportButton());
    press(b, b.editor->exportBar()->exportButton());
    EXPECT_TRUE(test::eventually([&] { return writing() >= 2; }, std::chrono::seconds(30))) << "both write: " << log();
    // The mirror does not export: its bar is laid out as the exporting window's is, progress shown.
    QPushButton* cancel = b.editor->exportBar()->cancelButton();
    cancel->parentWidget()->setVisible(true);
    test::settleEvents(100);
    ASSERT_TRUE(cancel->isVisible());
    press(b, cancel);
    ASSERT_TRUE(test::eventually([&] { return kept(recordings, ".mp4").size() == 1; }, std::chrono::seconds(90))) << log();
    EXPECT_TRUE(test::eventually([&] { return writing() == 0; }, std::chrono::seconds(30))) << "the cancelled one went";
    test::settleEvents(500);
    EXPECT_EQ(kept(recordings, ".mp4").size(), 1u) << "the cancelled export is no recording";

    // Both again: the first window closed during its export, the application quit during the other's.
    press(a, a.editor->exportBar()->exportButton());
    press(b, b.editor->exportBar()->exportButton());
    EXPECT_TRUE(test::eventually([&] { return writing() >= 2; }, std::chrono::seconds(30))) << "both write: " << log();
    test::OtherClient keys;
    activate(a);
    keys.press({XK_Control_L}, XK_w);
    test::settleEvents(300);
    activate(b);
    keys.press({XK_Control_L}, XK_q);
    EXPECT_EQ(binary->wait(std::chrono::seconds(30)), 0) << log();
    EXPECT_EQ(kept(recordings, ".mp4").size(), 1u) << "an export cut short is no recording";
    EXPECT_EQ(kept(recordings, ".gif").size(), 1u);
    std::error_code ec;
    int left = 0;
    for (const auto& e : fs::directory_iterator(working, ec)) left += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(left, 0) << "the working files went with their exports";
    binary.reset();
    mirror.reset();
}

}  // namespace
