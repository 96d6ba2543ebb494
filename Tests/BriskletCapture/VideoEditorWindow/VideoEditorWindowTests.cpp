// The movie editor window over a real model and a small generated movie: its panes, play bar
// and export bar, what an export leaves usable, and the choice between the movie editor and the
// GIF tool.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "BriskletCapture/Shell/StatusItemController.h"
#include "BriskletCapture/Video/GIF/GIFResizeView.h"
#include "BriskletCapture/Video/VideoAudioPane.h"
#include "BriskletCapture/Video/VideoEditorWindow.h"
#include "BriskletCapture/Video/VideoEffectsPane.h"
#include "BriskletCapture/Video/VideoExportBar.h"
#include "BriskletCapture/Video/VideoExportPane.h"
#include "BriskletCapture/Video/VideoPlayBar.h"
#include "BriskletCapture/Video/VideoTimelineView.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Support/EventLoopWait.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"
#include "Support/WindowShortcuts.h"

using namespace capture;
using namespace capture::app;
using capture::test::waitForEvents;

namespace {

using K = ExportSizeOption::Kind;

TEST(VideoExportPaneKeys, KeysReadAndWriteEverySizeOption) {
    struct Read {
        ExportSizeOption option;
        const char* key;
    } reads[] = {{ExportSizeOption::original(), "original"},
                 {ExportSizeOption::ratio(16, 9), "ratio:16:9"},
                 {ExportSizeOption::percent(50), "percent:50"},
                 {ExportSizeOption::custom(960, 540), "custom"}};
    for (const Read& r : reads) EXPECT_EQ(VideoExportPane::sizeKey(r.option), r.key);

    const ExportSizeOption half = ExportSizeOption::percent(50);
    const std::optional<Size> out = Size{960, 540};
    struct Write {
        const char* key;
        ExportSizeOption current;
        std::optional<Size> output;
        std::optional<ExportSizeOption> chosen;  // none: nothing changes
    } writes[] = {
        {"ratio:16:9", half, out, ExportSizeOption::ratio(16, 9)},
        {"ratio::4:3", half, out, ExportSizeOption::ratio(4, 3)},
        {"ratio:16", half, out, ExportSizeOption::original()},
        {"ratio:16:9:1", half, out, ExportSizeOption::original()},
        {"percent:50", ExportSizeOption::original(), out, ExportSizeOption::percent(50)},
        {"percent:", half, out, ExportSizeOption::original()},
        {"percent:x:30", half, out, ExportSizeOption::percent(30)},
        {"custom", half, out, ExportSizeOption::custom(960, 540)},
        {"custom", half, Size{959.9, 539.5}, ExportSizeOption::custom(959, 539)},
        {"custom", half, std::nullopt, ExportSizeOption::custom(1280, 720)},
        {"custom", ExportSizeOption::custom(10, 20), out, std::nullopt},
        {"original", half, out, ExportSizeOption::original()},
        {"nonsense", half, out, ExportSizeOption::original()},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.key);
        EXPECT_EQ(VideoExportPane::optionForKey(w.key, w.current, w.output), w.chosen);
    }
}

TEST(VideoExportPaneKeys, TheGIFNoteWarnsOnlyAboveThirtySeconds) {
    EXPECT_TRUE(VideoExportPane::gifNote(45).warning);
    EXPECT_EQ(VideoExportPane::gifNote(45).text, QStringLiteral("30초가 넘는 GIF는 파일이 커지고 변환이 오래 걸려요."));
    EXPECT_TRUE(VideoExportPane::gifNote(30.01).warning);
    EXPECT_FALSE(VideoExportPane::gifNote(30).warning);
    EXPECT_FALSE(VideoExportPane::gifNote(22.5).warning);
    EXPECT_EQ(VideoExportPane::gifNote(30).text, QStringLiteral("GIF는 소리를 빼고 무한 반복으로 저장해요."));
    EXPECT_EQ(VideoExportPane::outputLine({1280.9, 540}, 12), QStringLiteral("출력 1280 × 540 px  ·  길이 00:12.0"));
}

TEST(VideoEditorTexts, PercentagesAndValuesRoundAsShown) {
    struct Case {
        double value;
        const char* text;
    } percents[] = {{0.994, "99%"}, {0.995, "100%"}, {0, "0%"}, {1, "100%"}};
    for (const Case& c : percents) EXPECT_EQ(VideoExportBar::percentText(c.value), c.text) << c.value;
    struct Volume {
        double value;
        const char* text;
    } volumes[] = {{0.125, "13%"}, {0.005, "1%"}, {1, "100%"}, {0.4, "40%"}};
    for (const Volume& v : volumes) EXPECT_EQ(VideoAudioPane::volumeText(v.value), v.text) << v.value;
    EXPECT_EQ(VideoEffectsPane::zoomText(1), QStringLiteral("1.0×"));
    EXPECT_EQ(VideoEffectsPane::zoomText(2.5), QStringLiteral("2.5×"));
    QStringList speeds;
    for (double s : VideoPlayBar::speeds()) speeds << VideoPlayBar::speedTitle(s);
    EXPECT_EQ(speeds, (QStringList{"0.25×", "0.5×", "1×", "1.5×", "2×", "4×"}));
}

bool hasFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

// Movies made once for the whole suite: small, with one sound track, long enough for the GIF note.
struct Movies {
    test::TempDir dir;
    std::string movie = dir.file("Movie.mp4");
    std::string gifNamedMp4 = dir.file("Loop.mp4");
    std::string movieNamedGif = dir.file("Clip.gif");
    bool made = false;
    Movies() {
        if (!hasFfmpeg()) return;
        made = std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x90:r=5 -f lavfi -i sine=f=440:r=48000 "
                            "-t 46 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + movie + "' && " +
                            "ffmpeg -v error -y -f lavfi -i testsrc2=s=64x36:r=5 -frames:v 3 -f gif '" + gifNamedMp4 +
                            "' && cp '" + movie + "' '" + movieNamedGif + "'")
                               .c_str()) == 0;
    }
    static Movies& shared() {
        static Movies movies;
        return movies;
    }
};

struct RenderGate {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
};

struct VideoEditorWindowTest : ::testing::Test {
    test::TempDir out;
    test::FakePasteboard pasteboard;
    std::shared_ptr<RenderGate> gate = std::make_shared<RenderGate>();
    std::vector<MediaItem> finished;
    // The window as the application frames it: its menu bar of the status menu's wiring above the
    // view, so the keys meet the bindings they meet there.
    std::unique_ptr<StatusItemController> menus;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<VideoEditorView> view;

    void SetUp() override {
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        if (!Movies::shared().made) GTEST_SKIP() << "the ffmpeg tool makes the movies";
    }

    VideoEditorModel::Services services() {
        VideoEditorModel::Services s;
        s.scheduler = std::make_shared<platform::QtScheduler>();
        s.background = std::make_shared<TaskPoolExecutor>();
        s.makeAudioSink = [] { return std::make_unique<NullAudioSink>(); };
        s.pasteboard = &pasteboard;
        s.recordingsFolder = [dir = out.path()] { return Url::fileURL(dir); };
        // An export that runs until the test lets it go or cancels it.
        s.renderMovie = [gate = gate](const VideoExportPlan&, const VideoExporter::Progress& progress,
                                      const CancellationToken& cancel) -> VideoExportResult {
            gate->started = true;
            progress(0.25);
            while (!gate->release) {
                if (cancel.isCancelled()) throw CancellationError();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            throw CancellationError();
        };
        return s;
    }

    VideoMovieEditor& open(const std::string& path = Movies::shared().movie) {
        menus = std::make_unique<StatusItemController>(
            StatusItemController::Options{std::make_shared<platform::QtScheduler>(), {}, {}});
        frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setMenuBar(menus->makeMenuBar(frame.get()));
        view = std::make_unique<VideoEditorView>(
            Url::fileURL(path), [this](const MediaItem& item) { finished.push_back(item); }, services());
        layout->addWidget(view.get());
        frame->resize(860, 670);
        frame->show();
        VideoMovieEditor* editor = view->movieEditor();
        EXPECT_TRUE(editor);
        EXPECT_TRUE(waitForEvents([&] { return editor->model().source() || editor->model().loadFailed(); }, 10000));
        return *editor;
    }

    void TearDown() override {
        if (gate) gate->release = true;
        view.reset();
        frame.reset();
        test::settleEvents(20);
        MainActor::setExecutor(nullptr);
    }
};

QAbstractButton* segment(QWidget* picker, int index) {
    auto buttons = picker->findChildren<QAbstractButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

TEST_F(VideoEditorWindowTest, AFreshEditorShowsItsDefaultsAndSpeedIsOneUndoStep) {
    VideoMovieEditor& editor = open();
    VideoEditorModel& model = editor.model();
    ASSERT_TRUE(model.source());
    EXPECT_TRUE(editor.controls()->isVisible());
    EXPECT_FALSE(editor.statusText()->isVisible());
    VideoPlayBar& bar = *editor.playBar();
    EXPECT_EQ(bar.speedPicker()->currentText(), QStringLiteral("1×"));
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_FALSE(bar.redoButton()->isEnabled());
    EXPECT_EQ(bar.playButton()->toolTip(), QStringLiteral("재생 (Space)"));
    EXPECT_EQ(bar.undoButton()->toolTip(), QStringLiteral("실행 취소 (Ctrl+Z)"));
    EXPECT_EQ(bar.redoButton()->toolTip(), QStringLiteral("다시 실행 (Ctrl+Shift+Z)"));
    // The export pane: MP4, high quality, original size, no GIF rows.
    VideoExportPane& pane = *editor.exportPane();
    EXPECT_TRUE(segment(pane.formatPicker(), 0)->isChecked());
    EXPECT_TRUE(segment(pane.qualityPicker(), 0)->isChecked());
    EXPECT_EQ(pane.sizePicker()->currentText(), QStringLiteral("원본"));
    EXPECT_FALSE(pane.gifRows()->isVisible());
    EXPECT_EQ(pane.outputLabel()->text(), QStringLiteral("출력 160 × 90 px  ·  길이 00:46.0"));
    EXPECT_TRUE(editor.exportBar()->estimate()->text().startsWith(QStringLiteral("예상 크기 약 ")));
    EXPECT_FALSE(editor.exportBar()->statusText()->isVisible());

    bar.speedPicker()->activated(4);  // 2×
    EXPECT_DOUBLE_EQ(model.state().map.speed, 2);
    EXPECT_TRUE(bar.undoButton()->isEnabled());
    EXPECT_FALSE(bar.redoButton()->isEnabled());
    view->activateWindow();
    // The window's "편집" menu takes the keys (its items act once the key press has been handled).
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitForEvents([&] { return model.state().map.speed == 1; }, 2000));
    EXPECT_DOUBLE_EQ(model.state().map.speed, 1);
    EXPECT_EQ(bar.speedPicker()->currentText(), QStringLiteral("1×"));
    EXPECT_TRUE(bar.redoButton()->isEnabled());
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitForEvents([&] { return model.state().map.speed == 2; }, 2000));
    EXPECT_DOUBLE_EQ(model.state().map.speed, 2);
    EXPECT_EQ(bar.speedPicker()->currentText(), QStringLiteral("2×"));
}

TEST_F(VideoEditorWindowTest, EveryKeyHasOneBindingInTheMovieAndTheGIFWindow) {
    // The movie editor and the GIF tool (a GIF named .mp4 opens it), each framed with the menu bar.
    for (const std::string& file : {Movies::shared().movie, Movies::shared().gifNamedMp4}) {
        SCOPED_TRACE(file);
        menus = std::make_unique<StatusItemController>(
            StatusItemController::Options{std::make_shared<platform::QtScheduler>(), {}, {}});
        view.reset();
        frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setMenuBar(menus->makeMenuBar(frame.get()));
        view = std::make_unique<VideoEditorView>(Url::fileURL(file), [](const MediaItem&) {}, services());
        layout->addWidget(view.get());
        frame->show();
        test::settleEvents(100);
        const auto bindings = test::windowBindings(frame.get());
        // The menu's undo and redo are there, once each.
        ASSERT_EQ(bindings.count(QStringLiteral("Ctrl+Z")), 1u);
        EXPECT_EQ(bindings.at(QStringLiteral("Ctrl+Z")).size(), 1u);
        EXPECT_EQ(test::duplicateBindings(frame.get()), std::vector<std::string>{});
    }
}

TEST_F(VideoEditorWindowTest, TheZoomSliderKeepsItsWidthWhenTheFocusSlidersAppearMidDrag) {
    VideoMovieEditor& editor = open();
    editor.setPane(QStringLiteral("effects"));
    test::settleEvents(50);
    QSlider* zoom = editor.effectsPane()->zoomSlider();
    const int before = zoom->width();
    ASSERT_GT(before, 100);
    zoom->setSliderDown(true);
    zoom->setValue(zoom->maximum() / 3);  // 2.0×: the focus sliders come in beside it
    test::settleEvents(50);
    ASSERT_TRUE(editor.effectsPane()->focusXSlider()->isVisible());
    EXPECT_EQ(zoom->width(), before);
    EXPECT_GT(editor.effectsPane()->focusXSlider()->width(), 40);
    zoom->setSliderDown(false);
}

TEST_F(VideoEditorWindowTest, TheExportBarFillsFromTheFirstPercentAndItsCancelStaysPut) {
    VideoMovieEditor& editor = open();
    VideoExportBar& bar = *editor.exportBar();
    bar.exportButton()->click();
    ASSERT_TRUE(waitForEvents([&] { return gate->started && editor.model().exportProgress() == 0.25; }, 5000));
    test::settleEvents(50);
    QPushButton* cancel = bar.cancelButton();
    const int cancelX = cancel->mapTo(&bar, QPoint()).x();
    for (const char* text : {"5%", "100%", "0%"}) {
        SCOPED_TRACE(text);
        bar.percent()->setText(QString::fromLatin1(text));
        bar.layout()->activate();
        bar.percent()->parentWidget()->layout()->activate();
        EXPECT_EQ(cancel->mapTo(&bar, QPoint()).x(), cancelX);
    }
    // 5 %: the done part shows in the accent colour.
    QProgressBar* progress = bar.progressBar();
    progress->setValue(50);
    const QImage shot = progress->grab().toImage();
    const QColor accent = progress->palette().color(QPalette::Highlight);
    int filled = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width() / 4; ++x) {
            const QColor c = shot.pixelColor(x, y);
            filled += std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30 &&
                      std::abs(c.blue() - accent.blue()) < 30;
        }
    EXPECT_GT(filled, 10) << "no fill at 5 %";
    progress->setValue(0);
    const QImage empty = progress->grab().toImage();
    int none = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) {
            const QColor c = empty.pixelColor(x, y);
            none += std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30 &&
                    std::abs(c.blue() - accent.blue()) < 30;
        }
    EXPECT_EQ(none, 0) << "a fill at 0 %";
    editor.model().cancelExport();
    ASSERT_TRUE(waitForEvents([&] { return !editor.model().isExporting(); }, 5000));
}

TEST_F(VideoEditorWindowTest, TheTimelineTrimsInOneStepAndTheGIFNoteFollowsTheOutputLength) {
    VideoMovieEditor& editor = open();
    VideoEditorModel& model = editor.model();
    VideoTimelineView& timeline = *editor.timeline();
    ASSERT_GT(timeline.width(), 100);
    const VideoTimelineLayout l = timeline.layout();
    EXPECT_DOUBLE_EQ(timeline.duration(), model.source()->duration);
    // The end handle dragged from 46 s to 45 s.
    const QPoint from(int(std::round(l.x(model.state().map.trimEnd) + 5)), 40);
    const int to = int(std::round(from.x() - l.trackWidth() / l.duration));
    QTest::mousePress(&timeline, Qt::LeftButton, {}, from);
    QTest::mouseMove(&timeline, QPoint((from.x() + to) / 2, 40));
    QTest::mouseMove(&timeline, QPoint(to, 40));
    EXPECT_EQ(model.history().pastCount(), 0u);
    QTest::mouseRelease(&timeline, Qt::LeftButton, {}, QPoint(to, 40));
    EXPECT_EQ(model.history().pastCount(), 1u);
    EXPECT_NEAR(model.state().map.trimEnd, model.source()->duration - 1, 0.1);
    EXPECT_DOUBLE_EQ(timeline.trimEnd(), model.state().map.trimEnd);

    VideoExportPane& pane = *editor.exportPane();
    segment(pane.formatPicker(), 2)->click();
    ASSERT_TRUE(pane.gifRows()->isVisible());
    EXPECT_FALSE(pane.movieRow()->isVisible());
    EXPECT_FALSE(pane.qualityPicker()->isVisible());
    // The colours as the label's parent gives them: the label's own palette holds its tint.
    const QPalette inherited = Theme::inheritedPalette(pane.gifNoteLabel());
    const QString orange = Theme::orange(inherited).name(QColor::HexArgb);
    const QString grey = Theme::secondary(inherited).name(QColor::HexArgb);
    ASSERT_NE(orange, grey);
    auto noteColour = [&] { return pane.gifNoteLabel()->palette().color(QPalette::WindowText).name(QColor::HexArgb); };
    model.trim(TrimHandle::start, 0, true);
    model.trim(TrimHandle::end, 45, true);
    EXPECT_EQ(noteColour(), orange);
    model.trim(TrimHandle::end, 30, true);
    EXPECT_EQ(noteColour(), grey);
    EXPECT_EQ(pane.gifNoteLabel()->text(), QStringLiteral("GIF는 소리를 빼고 무한 반복으로 저장해요."));
    model.trim(TrimHandle::end, 45, true);
    editor.playBar()->speedPicker()->activated(4);  // 22.5 s of output
    EXPECT_EQ(noteColour(), grey);
    // Back to a movie: the size row again with what it had.
    segment(pane.formatPicker(), 0)->click();
    EXPECT_TRUE(pane.movieRow()->isVisible());
    EXPECT_FALSE(pane.gifRows()->isVisible());
}

TEST_F(VideoEditorWindowTest, TheSizePickerEntersCustomOnceAndTheFieldsCommitOnReturn) {
    VideoMovieEditor& editor = open();
    VideoEditorModel& model = editor.model();
    VideoExportPane& pane = *editor.exportPane();
    QComboBox* size = pane.sizePicker();
    auto choose = [&](const QString& key) { size->activated(size->findData(key)); };
    choose(QStringLiteral("ratio:16:9"));
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::ratio(16, 9));
    EXPECT_EQ(size->currentText(), QStringLiteral("16:9"));
    choose(QStringLiteral("percent:50"));
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::percent(50));
    EXPECT_FALSE(pane.widthField()->isVisible());
    choose(QStringLiteral("custom"));
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::custom(80, 44));
    ASSERT_TRUE(pane.widthField()->isVisible());
    EXPECT_EQ(pane.widthField()->text(), QStringLiteral("80"));
    EXPECT_EQ(pane.heightField()->text(), QStringLiteral("44"));
    const size_t steps = model.history().pastCount();
    choose(QStringLiteral("custom"));
    EXPECT_EQ(model.history().pastCount(), steps);
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::custom(80, 44));

    pane.widthField()->setFocus();
    pane.widthField()->selectAll();
    QTest::keyClicks(pane.widthField(), QStringLiteral("1281"));
    QTest::keyClick(pane.widthField(), Qt::Key_Return);
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::custom(1281, 44));
    EXPECT_EQ(model.history().pastCount(), steps + 1);
    EXPECT_TRUE(pane.outputLabel()->text().startsWith(QStringLiteral("출력 1280 × 44 px")));
    // Text that reads as no number leaves the size alone.
    pane.heightField()->setText(QString());
    pane.heightField()->editingFinished();
    EXPECT_EQ(model.state().exportSettings.size, ExportSizeOption::custom(1281, 44));
}

TEST_F(VideoEditorWindowTest, DuringAnExportOnlyThePaneSwitcherAndCancelReact) {
    VideoMovieEditor& editor = open();
    VideoEditorModel& model = editor.model();
    VideoExportBar& bar = *editor.exportBar();
    bar.exportButton()->click();
    ASSERT_TRUE(waitForEvents([&] { return gate->started && model.exportProgress() == 0.25; }, 5000));
    EXPECT_TRUE(bar.progressGroup()->isVisible());
    EXPECT_FALSE(bar.statusText()->isVisible());
    EXPECT_EQ(bar.percent()->text(), QStringLiteral("25%"));
    const VideoEditorState before = model.state();
    const double playhead = model.playhead();

    // Nothing of the play bar, the timeline or the panes reacts, nor Ctrl+Z.
    QComboBox* speed = editor.playBar()->speedPicker();
    QWheelEvent wheel(QPointF(5, 5), speed->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(speed, &wheel);
    QTest::mouseClick(editor.playBar()->playButton(), Qt::LeftButton);
    QTest::mouseClick(editor.playBar()->undoButton(), Qt::LeftButton);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    // Nor the keys that stand for them: Space, the arrows, I and O.
    EXPECT_EQ(editor.model().window(), nullptr);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_I, Qt::Key_O}) QTest::keyClick(view.get(), key);
    QTest::mouseClick(editor.timeline(), Qt::LeftButton, {}, QPoint(editor.timeline()->width() / 2, 40));
    QTest::mouseClick(segment(editor.exportPane()->formatPicker(), 2), Qt::LeftButton);
    QTest::mouseClick(bar.exportButton(), Qt::LeftButton);
    QTest::mouseClick(bar.copyButton(), Qt::LeftButton);
    QTest::mouseClick(bar.exportAsButton(), Qt::LeftButton);
    test::settleEvents(50);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.state(), before);
    EXPECT_DOUBLE_EQ(model.playhead(), playhead);
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_FALSE(bar.copyButton()->isEnabled());

    // The pane switcher still switches, and the pane shown is still disabled.
    QTest::mouseClick(segment(editor.paneSwitcher(), 2), Qt::LeftButton);
    EXPECT_EQ(editor.pane(), QStringLiteral("effects"));
    EXPECT_FALSE(editor.effectsPane()->isEnabled());
    QTest::mouseClick(editor.effectsPane()->backdropToggle(), Qt::LeftButton);
    EXPECT_FALSE(model.state().treatment.backdrop);

    QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForEvents([&] { return !model.isExporting(); }, 5000));
    EXPECT_FALSE(bar.progressGroup()->isVisible());
    EXPECT_TRUE(bar.statusText()->isVisible());
    EXPECT_EQ(bar.statusText()->fullText(), QStringLiteral("내보내기를 취소했어요."));
    EXPECT_TRUE(bar.exportButton()->isEnabled());
    EXPECT_TRUE(editor.playBar()->isEnabled());
    EXPECT_TRUE(editor.timeline()->isEnabled());
    EXPECT_TRUE(editor.effectsPane()->isEnabled());
    EXPECT_EQ(editor.model().window(), view->window());
    EXPECT_TRUE(finished.empty());
}

TEST_F(VideoEditorWindowTest, TheAudioAndEffectsPanesMakeOneUndoStepPerGesture) {
    VideoMovieEditor& editor = open();
    VideoEditorModel& model = editor.model();
    editor.setPane(QStringLiteral("audio"));
    VideoAudioPane& audio = *editor.audioPane();
    ASSERT_EQ(audio.rows().size(), 1u);
    const VideoAudioPane::Row& row = audio.rows()[0];
    EXPECT_EQ(row.role->text(), QStringLiteral("소리"));
    EXPECT_FALSE(row.volume->isVisible());
    row.mode->button(int(AudioVolumeMode::custom))->click();
    EXPECT_EQ(model.state().audio[0].mode, AudioVolumeMode::custom);
    ASSERT_TRUE(row.volume->isVisible());
    EXPECT_EQ(row.volumeText->text(), QStringLiteral("100%"));
    const size_t steps = model.history().pastCount();
    // A drag from 100% to 40%: one step when it ends.
    row.volume->setSliderDown(true);
    row.volume->setValue(700);
    row.volume->setValue(400);
    EXPECT_EQ(model.history().pastCount(), steps);
    EXPECT_EQ(row.volumeText->text(), QStringLiteral("40%"));
    row.volume->setSliderDown(false);
    EXPECT_EQ(model.history().pastCount(), steps + 1);
    model.undo();
    EXPECT_DOUBLE_EQ(model.state().audio[0].volume, 1);
    EXPECT_EQ(row.volumeText->text(), QStringLiteral("100%"));

    editor.setPane(QStringLiteral("effects"));
    VideoEffectsPane& effects = *editor.effectsPane();
    EXPECT_EQ(effects.zoomValue()->text(), QStringLiteral("1.0×"));
    EXPECT_FALSE(effects.focusControls()->isVisible());
    EXPECT_FALSE(effects.swatchRow()->isVisible());
    effects.zoomSlider()->setSliderDown(true);
    effects.zoomSlider()->setValue(VideoEffectsPane::kZoomSteps / 2);
    effects.zoomSlider()->setSliderDown(false);
    EXPECT_DOUBLE_EQ(model.state().treatment.zoom, 2.5);
    EXPECT_EQ(effects.zoomValue()->text(), QStringLiteral("2.5×"));
    EXPECT_TRUE(effects.focusControls()->isVisible());
    EXPECT_EQ(effects.focusXSlider()->value(), VideoEffectsPane::kFocusSteps / 2);
    effects.backdropToggle()->click();
    ASSERT_TRUE(effects.swatchRow()->isVisible());
    ASSERT_EQ(effects.swatches().size(), 6u);
    EXPECT_TRUE(effects.swatches()[0]->isChecked());
    effects.swatches()[2]->click();
    EXPECT_EQ(model.state().treatment.backdropStyle, 2);
    EXPECT_TRUE(effects.swatches()[2]->isChecked());
    EXPECT_FALSE(effects.swatches()[0]->isChecked());
    EXPECT_EQ(effects.swatches()[2]->toolTip(), QStringLiteral("바다"));

    // A caption typed, then the field left: one step; undo clears it.
    const size_t before = model.history().pastCount();
    view->activateWindow();
    effects.captionField()->setFocus();
    QTest::keyClicks(effects.captionField(), QStringLiteral("hi I/O"));
    EXPECT_EQ(model.state().treatment.caption, "hi I/O");
    // Space, I and O went into the field: no playback, no trim.
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.state().map, VideoTimeMap(model.source()->duration, 0, std::nullopt, 1));
    EXPECT_EQ(model.history().pastCount(), before);
    effects.zoomSlider()->setFocus();
    EXPECT_EQ(model.history().pastCount(), before + 1);
    model.undo();
    EXPECT_EQ(model.state().treatment.caption, "");
    EXPECT_TRUE(effects.captionField()->toPlainText().isEmpty());
}

TEST_F(VideoEditorWindowTest, WhileLoadingOnlyTheOpeningTextShowsUnderThePreview) {
    VideoEditorModel::Services s = services();
    auto held = std::make_shared<ManualExecutor>();  // the movie is never read
    s.background = held;
    VideoEditorView loading(Url::fileURL(Movies::shared().movie), [](const MediaItem&) {}, s);
    loading.resize(860, 640);
    loading.show();
    test::settleEvents(50);
    VideoMovieEditor* editor = loading.movieEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->statusText()->isVisible());
    EXPECT_EQ(editor->statusText()->text(), QStringLiteral("동영상을 여는 중…"));
    EXPECT_FALSE(editor->controls()->isVisible());
    EXPECT_TRUE(editor->surface()->isVisible());
    EXPECT_GE(editor->surface()->height(), 220);
    // The content asks for 660 points of width at least and for the height its rows need, so it
    // fits a 960 × 540 point screen; extra height goes to the preview alone.
    EXPECT_EQ(loading.minimumSize().width(), 660);
    EXPECT_LE(loading.minimumSizeHint().height(), 480);
    const int controls = editor->height() - editor->surface()->height();
    loading.resize(860, 900);
    test::settleEvents(20);
    EXPECT_EQ(editor->height() - editor->surface()->height(), controls);
    // The editor's keys act in the window it is shown in, and in none once it is hidden.
    EXPECT_EQ(editor->model().window(), loading.window());
    loading.hide();
    EXPECT_EQ(editor->model().window(), nullptr);
}

TEST_F(VideoEditorWindowTest, AFileThatCannotBeReadShowsWhyAndNoControls) {
    const std::string bad = out.write("Broken.mp4", std::string(4096, 'x'));
    VideoMovieEditor& editor = open(bad);
    ASSERT_TRUE(editor.model().loadFailed());
    EXPECT_FALSE(editor.controls()->isVisible());
    EXPECT_TRUE(editor.statusText()->text().startsWith(QStringLiteral("영상을 열 수 없어요. ")));
    EXPECT_EQ(editor.statusText()->text(),
              QStringLiteral("영상을 열 수 없어요. ") + QString::fromStdString(editor.model().message()));
}

TEST_F(VideoEditorWindowTest, GIFsOpenInTheResizeToolByWhatTheyHoldThenByName) {
    const Movies& m = Movies::shared();
    struct Case {
        std::string path;
        bool gif;
    } cases[] = {{m.gifNamedMp4, true},          {m.movieNamedGif, false},     {m.movie, false},
                 {out.file("missing.GIF"), true}, {out.file("missing.Gif"), true}, {out.file("missing.mov"), false},
                 {out.write("empty.gif", ""), true}};
    for (const Case& c : cases) EXPECT_EQ(VideoEditorView::isGIF(Url::fileURL(c.path)), c.gif) << c.path;
    VideoEditorView gif(Url::fileURL(m.gifNamedMp4), [](const MediaItem&) {}, services());
    EXPECT_FALSE(gif.movieEditor());
    EXPECT_TRUE(dynamic_cast<GIFResizeView*>(gif.content()));
}

}  // namespace
