// The preparation toolbar on a model over a defaults file of the test's own: the fourteen items
// in their order, what each press asks of the owner, what the options menu and the effect
// switches store, and how output, mode and preferences redraw the row in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "BriskletCapture/Recording/Chrome/CaptureDeviceControls.h"
#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using Mode = PreparationModel::Mode;

namespace {

struct Toolbar : ::testing::Test {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::unique_ptr<PreparationModel> model = std::make_unique<PreparationModel>(&defaults);
    std::unique_ptr<PreparationToolbar> toolbar = std::make_unique<PreparationToolbar>(*model);
    std::vector<std::string> calls;
    int preferenceReports = 0;

    RecordingPreferences stored() { return RecordingPreferences::box(defaults).load(); }
    // An owner that notes every call and publishes nothing.
    void installOwner() {
        model->cancel = [this] { calls.push_back("cancel"); };
        model->screenshot = [this] { calls.push_back("screenshot"); };
        model->chooseMode = [this](Mode m) { calls.push_back("mode " + std::to_string(int(m))); };
        model->setOutput = [this](RecordingOutput o) {
            calls.push_back("output " + std::string(rawValue(o)));
        };
        model->setCamera = [this](bool on) { calls.push_back(on ? "camera on" : "camera off"); };
        model->setMicrophone = [this](bool on) { calls.push_back(on ? "mic on" : "mic off"); };
        model->record = [this] { calls.push_back("record"); };
        model->onPreferencesChanged = [this] { ++preferenceReports; };
    }
    QAction* item(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    QString checkedIn(const QString& picker) {
        QString out;
        for (QAction* a : toolbar->optionsPicker(picker)->actions())
            if (a->isChecked()) out += (out.isEmpty() ? "" : ",") + a->text();
        return out;
    }
};

TEST_F(Toolbar, HoldsItsFourteenItemsInTheirOrder) {
    const auto& items = toolbar->items();
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0], toolbar->cancelButton());
    for (size_t divider : {1u, 6u}) EXPECT_EQ(items[divider]->size(), QSize(1, 22)) << divider;
    EXPECT_TRUE(items[2]->isAncestorOf(toolbar->modeButton(Mode::region)));
    EXPECT_TRUE(items[2]->isAncestorOf(toolbar->modeButton(Mode::display)));
    EXPECT_TRUE(items[3]->isAncestorOf(toolbar->outputButton(RecordingOutput::gif)));
    EXPECT_EQ(items[4], toolbar->screenshotButton());
    EXPECT_EQ(items[5], toolbar->optionsButton());
    EXPECT_EQ(items[7], static_cast<QWidget*>(toolbar->cameraControl()));
    EXPECT_EQ(items[8], static_cast<QWidget*>(toolbar->microphoneControl()));
    EXPECT_EQ(items[9], toolbar->effectButton(&RecordingPreferences::systemAudio));
    EXPECT_EQ(items[10], toolbar->effectButton(&RecordingPreferences::clickEffects));
    EXPECT_EQ(items[11], toolbar->effectButton(&RecordingPreferences::showShortcuts));
    EXPECT_EQ(items[12], toolbar->sizeLabel());
    EXPECT_EQ(items[13], static_cast<QWidget*>(toolbar->recordButton()));
    // Left to right, nothing hidden.
    toolbar->show();
    int x = -1;
    for (QWidget* w : items) {
        EXPECT_FALSE(w->isHidden());
        EXPECT_GT(w->geometry().left(), x);
        x = w->geometry().left();
    }
    EXPECT_EQ(toolbar->cancelButton()->toolTip(), QStringLiteral("취소 (Esc)"));
    EXPECT_EQ(toolbar->screenshotButton()->toolTip(), QStringLiteral("이 영역 스크린샷"));
    EXPECT_EQ(toolbar->recordButton()->toolTip(), QStringLiteral("녹화 시작 (Return)"));
    EXPECT_EQ(toolbar->modeButton(Mode::window)->accessibleName(), QStringLiteral("창"));
    EXPECT_EQ(toolbar->outputButton(RecordingOutput::video)->toolTip(), QStringLiteral("영상 형식으로 녹화"));
    EXPECT_EQ(toolbar->outputButton(RecordingOutput::gif)->toolTip(), QStringLiteral("GIF 형식으로 녹화"));
}

TEST_F(Toolbar, EachPressAsksTheOwnerOnceAlsoForTheValueAlreadyChosen) {
    // Before the owner installs anything, presses do nothing (and do not crash).
    toolbar->cancelButton()->click();
    toolbar->recordButton()->click();
    installOwner();
    struct Case {
        QAbstractButton* button;
        std::string call;
    };
    const std::vector<Case> cases = {
        {toolbar->cancelButton(), "cancel"},
        {toolbar->screenshotButton(), "screenshot"},
        {toolbar->modeButton(Mode::region), "mode 0"},  // already the mode
        {toolbar->modeButton(Mode::window), "mode 1"},
        {toolbar->modeButton(Mode::display), "mode 2"},
        {toolbar->outputButton(RecordingOutput::video), "output video"},  // already the output
        {toolbar->outputButton(RecordingOutput::gif), "output gif"},
        {toolbar->recordButton(), "record"},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.button->click();
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.call;
    }
    // Return is the record button's key.
    calls.clear();
    toolbar->show();
    QApplication::setActiveWindow(toolbar.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(toolbar.get()));
    QTest::keyClick(toolbar.get(), Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"record"});
    calls.clear();
    QTest::keyClick(toolbar.get(), Qt::Key_Escape);
    EXPECT_TRUE(calls.empty()) << "Esc is the owner's key handling";
    EXPECT_EQ(preferenceReports, 0);
}

TEST_F(Toolbar, GIFOutputRenamesTheRecordButtonAndMovesThePillAndTheMenuCheck) {
    installOwner();
    EXPECT_EQ(toolbar->recordButton()->text(), QStringLiteral("녹화"));
    EXPECT_TRUE(toolbar->outputButton(RecordingOutput::video)->isActive());
    EXPECT_EQ(checkedIn(QStringLiteral("출력")), QStringLiteral("영상"));
    const int width = toolbar->sizeHint().width();

    model->publishOutput(RecordingOutput::gif);
    EXPECT_EQ(toolbar->recordButton()->text(), QStringLiteral("GIF 녹화"));
    EXPECT_TRUE(toolbar->outputButton(RecordingOutput::gif)->isActive());
    EXPECT_FALSE(toolbar->outputButton(RecordingOutput::video)->isActive());
    EXPECT_EQ(checkedIn(QStringLiteral("출력")), QStringLiteral("GIF"));
    EXPECT_GT(toolbar->sizeHint().width(), width) << "the longer title widens the row";

    // Video from the menu goes to the owner; until it publishes, GIF stays checked.
    item(toolbar->optionsPicker(QStringLiteral("출력")), QStringLiteral("영상"))->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"output video"});
    EXPECT_EQ(checkedIn(QStringLiteral("출력")), QStringLiteral("GIF"));
    EXPECT_EQ(preferenceReports, 0) << "output is no preference";
    EXPECT_EQ(stored(), RecordingPreferences());
}

TEST_F(Toolbar, TogglingSystemAudioTwiceStoresTheFirstValueAgainAndReportsTwice) {
    installOwner();
    HoverPillButton* audio = toolbar->effectButton(&RecordingPreferences::systemAudio);
    ASSERT_TRUE(stored().systemAudio);
    EXPECT_EQ(audio->symbol(), "speaker.wave.2.fill");
    EXPECT_EQ(audio->toolTip(), QStringLiteral("시스템 소리 끄기"));
    EXPECT_TRUE(audio->isActive());

    audio->click();
    EXPECT_FALSE(stored().systemAudio);
    EXPECT_FALSE(model->preferences().systemAudio);
    EXPECT_EQ(audio->symbol(), "speaker.slash");
    EXPECT_EQ(audio->toolTip(), QStringLiteral("시스템 소리 켜기"));
    EXPECT_EQ(audio->accessibleName(), QStringLiteral("시스템 소리 켜기"));
    EXPECT_FALSE(audio->isActive());

    audio->click();
    EXPECT_EQ(stored(), RecordingPreferences());
    EXPECT_EQ(audio->symbol(), "speaker.wave.2.fill");
    EXPECT_EQ(preferenceReports, 2);
}

TEST_F(Toolbar, EffectSwitchesNegateTheStoredValueNotThePublishedCopy) {
    installOwner();
    // The settings window switched click rings on; the toolbar has not heard yet.
    RecordingPreferences::box(defaults).update([](RecordingPreferences& p) { p.clickEffects = true; });
    ASSERT_FALSE(model->preferences().clickEffects);
    HoverPillButton* clicks = toolbar->effectButton(&RecordingPreferences::clickEffects);
    EXPECT_EQ(clicks->toolTip(), QStringLiteral("클릭 강조 켜기"));
    clicks->click();
    EXPECT_FALSE(stored().clickEffects) << "the stored on, negated";
    EXPECT_EQ(clicks->toolTip(), QStringLiteral("클릭 강조 켜기"));

    HoverPillButton* keys = toolbar->effectButton(&RecordingPreferences::showShortcuts);
    keys->click();
    EXPECT_TRUE(stored().showShortcuts);
    EXPECT_EQ(keys->toolTip(), QStringLiteral("키 입력 표시 끄기"));
    EXPECT_EQ(keys->symbol(), "keyboard");
    EXPECT_TRUE(keys->isActive());
}

TEST_F(Toolbar, AChoiceInTheOptionsMenuIsStoredAtOnceAndReported) {
    installOwner();
    struct Case {
        const char* picker;
        const char* item;
        std::function<bool(const RecordingPreferences&)> stored;
    };
    const std::vector<Case> cases = {
        {"형식", "MOV", [](const RecordingPreferences& p) { return p.format == RecordingFileFormat::mov; }},
        {"품질", "낮음", [](const RecordingPreferences& p) { return p.quality == RecordingQuality::low; }},
        {"최대 해상도", "720p",
         [](const RecordingPreferences& p) { return p.maxResolution == RecordingMaxResolution::hd720; }},
        {"초당 프레임", "60", [](const RecordingPreferences& p) { return p.fps == 60; }},
    };
    int reports = 0;
    for (const Case& c : cases) {
        const QString picker = QString::fromUtf8(c.picker);
        item(toolbar->optionsPicker(picker), QString::fromUtf8(c.item))->trigger();
        EXPECT_TRUE(c.stored(stored())) << c.picker;
        EXPECT_EQ(checkedIn(picker), QString::fromUtf8(c.item)) << c.picker;
        EXPECT_EQ(preferenceReports, ++reports) << c.picker;
    }
    EXPECT_EQ(toolbar->optionsPicker(QStringLiteral("초당 프레임"))->actions().size(), 2);
    EXPECT_EQ(toolbar->optionsPicker(QStringLiteral("최대 해상도"))->actions().size(), 7);

    ASSERT_TRUE(toolbar->cursorAction()->isChecked());
    toolbar->cursorAction()->trigger();
    EXPECT_FALSE(stored().cursor);
    EXPECT_FALSE(toolbar->cursorAction()->isChecked());
    EXPECT_EQ(preferenceReports, reports + 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Toolbar, FollowsModeWindowSwitchingAndSizeText) {
    EXPECT_TRUE(toolbar->modeButton(Mode::region)->isActive());
    EXPECT_TRUE(toolbar->sizeLabel()->text().isEmpty());
    model->publishMode(Mode::display);
    EXPECT_TRUE(toolbar->modeButton(Mode::display)->isActive());
    EXPECT_FALSE(toolbar->modeButton(Mode::region)->isActive());
    model->publishCanSwitchToWindow(false);
    EXPECT_FALSE(toolbar->modeButton(Mode::window)->isEnabled());
    EXPECT_TRUE(toolbar->modeButton(Mode::display)->isEnabled());
    model->publishSizeText(QStringLiteral("1920 × 1080"));
    EXPECT_EQ(toolbar->sizeLabel()->text(), QStringLiteral("1920 × 1080"));
}

TEST_F(Toolbar, AToolbarWhoseModelIsGoneDoesNothing) {
    toolbar->show();
    model.reset();
    toolbar->effectButton(&RecordingPreferences::systemAudio)->click();
    toolbar->recordButton()->click();
    toolbar->refresh();
    EXPECT_EQ(stored(), RecordingPreferences());
}

}  // namespace
