// The recording pane of the settings window on a defaults file of the test's own: each control
// writes its own field, the two resets theirs only, dependent blocks are dimmed and keep their
// values, value texts and device menus show the stored value, colours are stored as clamped
// Display P3; and the pane and the toolbar's model, writing through the one store, never put
// back each other's changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/RecordingSettingsPane.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using Pane = RecordingSettingsPane;

namespace {

const std::vector<CaptureDevice> kMicrophones = {{"alsa_input.usb", "USB Mic"},
                                                 {"alsa_input.pci", "Built-in"}};
const std::vector<CaptureDevice> kCameras = {{"usb-front", "HD Webcam"}};

struct PaneTest : ::testing::Test {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::unique_ptr<Pane> pane;

    SettingsBox<RecordingPreferences> box() { return RecordingPreferences::box(defaults); }
    RecordingPreferences stored() { return box().load(); }
    void open(const std::function<void(RecordingPreferences&)>& seed = [](RecordingPreferences&) {}) {
        box().update(seed);
        pane = std::make_unique<Pane>(defaults);
        pane->showDevices(kMicrophones, kCameras);
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QCheckBox* toggle(const char* label) {
        QCheckBox* box = pane->toggle(QString::fromUtf8(label));
        EXPECT_NE(box, nullptr) << label;
        return box;
    }
    static void choose(QComboBox* menu, int index) {
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }
    static void choose(SettingsBlocks::Segmented* picker, int index) {
        picker->segments().at(size_t(index))->click();
    }
};

TEST_F(PaneTest, ShowsSixGroupsInOrder) {
    open();
    std::vector<QString> titles;
    for (int i = 0; i < 6; ++i) titles.push_back(pane->groupTitle(i)->text());
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("녹화"), QStringLiteral("녹화 영역"),
                                            QStringLiteral("소리"), QStringLiteral("클릭 강조"),
                                            QStringLiteral("키 입력 표시"), QStringLiteral("카메라")}));
    auto segmentTexts = [](SettingsBlocks::Segmented* picker) {
        std::vector<QString> out;
        for (auto* segment : picker->segments()) out.push_back(segment->text());
        return out;
    };
    EXPECT_EQ(segmentTexts(pane->formatPicker()),
              (std::vector<QString>{QStringLiteral("MP4"), QStringLiteral("MOV")}));
    EXPECT_EQ(segmentTexts(pane->fpsPicker()),
              (std::vector<QString>{QStringLiteral("30"), QStringLiteral("60")}));
    EXPECT_EQ(
        segmentTexts(pane->cameraShapePicker()),
        (std::vector<QString>{QStringLiteral("직사각형"), QStringLiteral("정사각형"), QStringLiteral("원")}));
    std::vector<QString> countdowns;
    for (int i = 0; i < pane->countdownMenu()->count(); ++i)
        countdowns.push_back(pane->countdownMenu()->itemText(i));
    EXPECT_EQ(countdowns, (std::vector<QString>{QStringLiteral("없음"), QStringLiteral("3초"),
                                                QStringLiteral("5초"), QStringLiteral("10초")}));
    EXPECT_EQ(pane->resolutionMenu()->count(), 7);
    EXPECT_EQ(pane->keyPositionMenu()->itemText(0), QStringLiteral("아래 가운데"));
    EXPECT_EQ(pane->microphoneMenu()->itemText(0), QStringLiteral("시스템 기본"));
    EXPECT_EQ(pane->cameraMenu()->itemText(0), QStringLiteral("기본 카메라"));
    EXPECT_EQ(pane->ringStepper()->text(), QStringLiteral("고리 3개"));
}

TEST_F(PaneTest, EachControlWritesOnlyItsOwnField) {
    struct Case {
        const char* name;
        std::function<void(PaneTest&)> act;
        std::function<void(RecordingPreferences&)> expect;
        bool cameraOn = false;  // the camera's look can be changed only with the camera on
    };
    const std::vector<Case> cases = {
        {"format", [](PaneTest& t) { choose(t.pane->formatPicker(), 1); },
         [](RecordingPreferences& p) { p.format = RecordingFileFormat::mov; }},
        {"fps", [](PaneTest& t) { choose(t.pane->fpsPicker(), 1); },
         [](RecordingPreferences& p) { p.fps = 60; }},
        {"quality", [](PaneTest& t) { choose(t.pane->qualityPicker(), 2); },
         [](RecordingPreferences& p) { p.quality = RecordingQuality::low; }},
        {"resolution", [](PaneTest& t) { choose(t.pane->resolutionMenu(), 5); },
         [](RecordingPreferences& p) { p.maxResolution = RecordingMaxResolution::hd720; }},
        {"countdown", [](PaneTest& t) { choose(t.pane->countdownMenu(), 3); },
         [](RecordingPreferences& p) { p.countdown = 10; }},
        {"cursor", [](PaneTest& t) { t.toggle("커서 표시")->click(); },
         [](RecordingPreferences& p) { p.cursor = false; }},
        {"dim", [](PaneTest& t) { t.toggle("영역 바깥 어둡게")->click(); },
         [](RecordingPreferences& p) { p.dimOutside = false; }},
        {"border", [](PaneTest& t) { t.toggle("영역 테두리 표시")->click(); },
         [](RecordingPreferences& p) { p.showBorder = false; }},
        {"bar", [](PaneTest& t) { t.toggle("녹화 막대 표시")->click(); },
         [](RecordingPreferences& p) { p.showControlBar = false; }},
        {"menu bar time", [](PaneTest& t) { t.toggle("트레이에 시간 표시")->click(); },
         [](RecordingPreferences& p) { p.menuBarTime = false; }},
        {"remember", [](PaneTest& t) { t.toggle("직전 녹화 영역 기억")->click(); },
         [](RecordingPreferences& p) { p.rememberRegion = false; }},
        {"own app", [](PaneTest& t) { t.toggle("녹화에 브리스클릿 캡처 창 포함")->click(); },
         [](RecordingPreferences& p) { p.includeOwnApp = true; }},
        {"system audio", [](PaneTest& t) { t.toggle("시스템 소리")->click(); },
         [](RecordingPreferences& p) { p.systemAudio = false; }},
        {"microphone", [](PaneTest& t) { t.toggle("마이크")->click(); },
         [](RecordingPreferences& p) { p.microphone = true; }},
        {"microphone device", [](PaneTest& t) { choose(t.pane->microphoneMenu(), 2); },
         [](RecordingPreferences& p) { p.microphoneDevice = "alsa_input.pci"; }},
        {"click effects", [](PaneTest& t) { t.toggle("클릭 강조")->click(); },
         [](RecordingPreferences& p) { p.clickEffects = true; }},
        {"click size", [](PaneTest& t) { t.pane->slider(QStringLiteral("크기"))->setValue(14); },
         [](RecordingPreferences& p) { p.clickSize = 100; }},
        {"click duration", [](PaneTest& t) { t.pane->slider(QStringLiteral("지속 시간"))->setValue(4); },
         [](RecordingPreferences& p) { p.clickDuration = 0.7; }},
        {"click duration longer",
         [](PaneTest& t) { t.pane->slider(QStringLiteral("지속 시간"))->setValue(17); },
         [](RecordingPreferences& p) { p.clickDuration = 2.0; }},
        {"rings", [](PaneTest& t) { t.pane->ringStepper()->stepBy(1); },
         [](RecordingPreferences& p) { p.clickCount = 4; }},
        {"rings at the top", [](PaneTest& t) { t.pane->ringStepper()->stepBy(9); },
         [](RecordingPreferences& p) { p.clickCount = 5; }},
        {"opacity", [](PaneTest& t) { t.pane->slider(QStringLiteral("불투명도"))->setValue(3); },
         [](RecordingPreferences& p) { p.clickOpacity = 0.35; }},
        {"keys", [](PaneTest& t) { t.toggle("Ctrl·Alt·Super 조합과 특수 키 표시")->click(); },
         [](RecordingPreferences& p) { p.showShortcuts = true; }},
        {"key font", [](PaneTest& t) { t.pane->slider(QStringLiteral("글자 크기"))->setValue(20); },
         [](RecordingPreferences& p) { p.keyFontSize = 32; }},
        {"key position", [](PaneTest& t) { choose(t.pane->keyPositionMenu(), 4); },
         [](RecordingPreferences& p) { p.keyPosition = KeyDisplayPosition::topLeft; }},
        {"key duration", [](PaneTest& t) { t.pane->slider(QStringLiteral("표시 시간"))->setValue(0); },
         [](RecordingPreferences& p) { p.keyDuration = 0.5; }},
        {"camera", [](PaneTest& t) { t.toggle("카메라")->click(); },
         [](RecordingPreferences& p) { p.camera = true; }},
        {"camera device", [](PaneTest& t) { choose(t.pane->cameraMenu(), 1); },
         [](RecordingPreferences& p) { p.cameraDevice = "usb-front"; }},
        {"camera shape", [](PaneTest& t) { choose(t.pane->cameraShapePicker(), 2); },
         [](RecordingPreferences& p) { p.cameraShape = CameraShape::circle; }, true},
        {"camera size", [](PaneTest& t) { choose(t.pane->cameraSizePicker(), 0); },
         [](RecordingPreferences& p) { p.cameraSize = CameraSize::small; }, true},
        {"mirror", [](PaneTest& t) { t.toggle("좌우 반전")->click(); },
         [](RecordingPreferences& p) { p.cameraMirror = true; }, true},
        {"colour", [](PaneTest& t) { t.pane->pickColor(QColor::fromRgbF(0, 0, 0)); },
         [](RecordingPreferences& p) {
             p.clickColor = {0, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        defaults.remove(RecordingPreferences::defaultsKey);
        open([&c](RecordingPreferences& p) { p.camera = c.cameraOn; });
        c.act(*this);
        RecordingPreferences expected;
        expected.camera = c.cameraOn;
        c.expect(expected);
        EXPECT_EQ(stored(), expected) << c.name;
        EXPECT_EQ(pane->preferences(), expected) << c.name;
    }
}

TEST_F(PaneTest, EachResetButtonResetsExactlyItsOwnFields) {
    auto changed = [](RecordingPreferences& p) {
        p.clickEffects = true;
        p.clickSize = 80;
        p.clickDuration = 1.2;
        p.clickCount = 5;
        p.clickColor = {1, 0, 0};
        p.clickOpacity = 0.9;
        p.showShortcuts = true;
        p.keyFontSize = 28;
        p.keyPosition = KeyDisplayPosition::topRight;
        p.keyDuration = 4;
        p.fps = 60;
    };
    open(changed);
    pane->clickResetButton()->click();
    RecordingPreferences expected;
    changed(expected);
    expected.clickSize = 50;
    expected.clickDuration = 0.7;
    expected.clickCount = 3;
    expected.clickColor = RecordingColor::clickBlue();
    expected.clickOpacity = 0.5;
    EXPECT_EQ(stored(), expected) << "click switch, key fields and frame rate stay";

    pane->keyResetButton()->click();
    expected.keyFontSize = 16;
    expected.keyPosition = KeyDisplayPosition::bottomCenter;
    expected.keyDuration = 1.5;
    EXPECT_EQ(stored(), expected) << "the key switch stays on";
    EXPECT_TRUE(stored().showShortcuts);
    EXPECT_EQ(pane->valueText(QStringLiteral("크기"))->text(), QStringLiteral("50pt"));
    EXPECT_EQ(pane->valueText(QStringLiteral("표시 시간"))->text(), QStringLiteral("1.5초"));
}

TEST_F(PaneTest, DependentBlocksAreDisabledNotHiddenAndKeepTheirValues) {
    open([](RecordingPreferences& p) {
        p.microphoneDevice = "alsa_input.pci";
        p.clickSize = 70;
        p.cameraShape = CameraShape::circle;
    });
    pane->show();
    struct Case {
        const char* toggle;
        QWidget* dependent;
    };
    for (const Case& c : std::vector<Case>{{"클릭 강조", pane->clickBlock()},
                                           {"Ctrl·Alt·Super 조합과 특수 키 표시", pane->keyBlock()},
                                           {"카메라", pane->cameraBlock()},
                                           {"카메라", pane->cameraMenu()},
                                           {"마이크", pane->microphoneMenu()}}) {
        EXPECT_FALSE(c.dependent->isEnabled()) << c.toggle;
        EXPECT_TRUE(c.dependent->isVisible()) << c.toggle;
    }
    EXPECT_FALSE(pane->slider(QStringLiteral("크기"))->isEnabled());
    EXPECT_FALSE(pane->colorWell()->isEnabled());
    EXPECT_FALSE(pane->keyResetButton()->isEnabled());
    EXPECT_TRUE(pane->keyNote()->isVisible());
    EXPECT_EQ(pane->microphoneMenu()->currentIndex(), 2) << "the stored device shows while dimmed";
    EXPECT_EQ(pane->valueText(QStringLiteral("크기"))->text(), QStringLiteral("70pt"));
    EXPECT_EQ(pane->cameraShapePicker()->current(), 2);
    EXPECT_TRUE(pane->toggle(QStringLiteral("시스템 소리"))->isEnabled());

    toggle("마이크")->click();
    toggle("클릭 강조")->click();
    toggle("카메라")->click();
    EXPECT_TRUE(pane->microphoneMenu()->isEnabled());
    EXPECT_EQ(pane->microphoneMenu()->currentIndex(), 2) << "the same device, selected again";
    EXPECT_TRUE(pane->clickBlock()->isEnabled());
    EXPECT_TRUE(pane->cameraBlock()->isEnabled());
    EXPECT_TRUE(pane->cameraMenu()->isEnabled());
    toggle("마이크")->click();
    EXPECT_EQ(stored().microphoneDevice, "alsa_input.pci") << "switching off keeps the device";
}

TEST_F(PaneTest, ValueTextsShowTheStoredValueAsThePaneWritesIt) {
    struct Case {
        QString text, expected;
    };
    for (const Case& c : std::vector<Case>{
             {Pane::pointsText(52.5), QStringLiteral("52pt")},
             {Pane::pointsText(16), QStringLiteral("16pt")},
             {Pane::pointsText(99.99), QStringLiteral("99pt")},
             {Pane::percentText(0.35), QStringLiteral("35%")},
             {Pane::percentText(0.2), QStringLiteral("20%")},
             {Pane::percentText(1.0), QStringLiteral("100%")},
             {Pane::percentText(0.555), QStringLiteral("56%")},
             {Pane::secondsText(2.0), QStringLiteral("2.0초")},
             {Pane::secondsText(0.5), QStringLiteral("0.5초")},
             {Pane::secondsText(0.7), QStringLiteral("0.7초")},
             {Pane::ringsText(3), QStringLiteral("고리 3개")},
         })
        EXPECT_EQ(c.text, c.expected);

    // From storage, where reading clamps but does not snap.
    defaults.setData(RecordingPreferences::defaultsKey, [] {
        const std::string json =
            R"({"clickSize":52.5,"clickOpacity":0.35,"clickDuration":2.0,"keyDuration":0.5})";
        return std::vector<uint8_t>(json.begin(), json.end());
    }());
    open();
    EXPECT_EQ(pane->valueText(QStringLiteral("크기"))->text(), QStringLiteral("52pt"));
    EXPECT_EQ(pane->valueText(QStringLiteral("불투명도"))->text(), QStringLiteral("35%"));
    EXPECT_EQ(pane->valueText(QStringLiteral("지속 시간"))->text(), QStringLiteral("2.0초"));
    EXPECT_EQ(pane->valueText(QStringLiteral("표시 시간"))->text(), QStringLiteral("0.5초"));
    EXPECT_EQ(pane->valueText(QStringLiteral("글자 크기"))->text(), QStringLiteral("16pt"));
    EXPECT_EQ(stored().clickSize, 52.5) << "showing writes nothing";
}

TEST_F(PaneTest, AStoredDeviceThatIsNotConnectedStaysStoredAndSelectsNoEntry) {
    open([](RecordingPreferences& p) {
        p.microphone = true;
        p.camera = true;
        p.microphoneDevice = "alsa_input.gone";
        p.cameraDevice = "usb-gone";
    });
    EXPECT_EQ(pane->microphoneMenu()->currentIndex(), -1);
    EXPECT_EQ(pane->cameraMenu()->currentIndex(), -1);
    EXPECT_EQ(stored().microphoneDevice, "alsa_input.gone");

    choose(pane->microphoneMenu(), 0);
    EXPECT_FALSE(stored().microphoneDevice.has_value()) << "시스템 기본 stores none";
    EXPECT_EQ(pane->microphoneMenu()->currentIndex(), 0);
    EXPECT_EQ(stored().cameraDevice, "usb-gone");

    // No devices at all: the default entries alone.
    pane->showDevices({}, {});
    EXPECT_EQ(pane->microphoneMenu()->count(), 1);
    EXPECT_EQ(pane->cameraMenu()->count(), 1);
    EXPECT_EQ(pane->cameraMenu()->currentIndex(), -1);
}

TEST_F(PaneTest, AColourIsStoredAsClampedDisplayP3WithoutItsAlpha) {
    struct Case {
        const char* name;
        QColor picked;
        RecordingColor expected;
    };
    const std::vector<Case> cases = {
        // sRGB red lies inside P3: its P3 components are less saturated.
        {"sRGB red", QColor::fromRgbF(1, 0, 0), {0.9175, 0.2003, 0.1387}},
        {"grey", QColor::fromRgbF(0.5, 0.5, 0.5), {0.5, 0.5, 0.5}},
        {"half transparent blue", QColor::fromRgbF(0, 0, 1, 0.5f), {0, 0, 0.9597}},
        {"HSV green", QColor::fromHsvF(1.0f / 3, 1, 1), {0.4584, 0.9853, 0.2983}},
    };
    for (const Case& c : cases) {
        const RecordingColor got = Pane::recordingColor(c.picked);
        EXPECT_NEAR(got.red, c.expected.red, 0.003) << c.name;
        EXPECT_NEAR(got.green, c.expected.green, 0.003) << c.name;
        EXPECT_NEAR(got.blue, c.expected.blue, 0.003) << c.name;
        for (double v : {got.red, got.green, got.blue}) {
            EXPECT_GE(v, 0) << c.name;
            EXPECT_LE(v, 1) << c.name;
        }
    }
    // The well shows the stored colour back in sRGB.
    const QColor shown = Pane::shownColor({0.9175, 0.2003, 0.1387});
    EXPECT_NEAR(shown.redF(), 1, 0.003);
    EXPECT_NEAR(shown.greenF(), 0, 0.003);
    EXPECT_EQ(shown.alphaF(), 1);

    open();
    pane->pickColor(QColor::fromRgbF(0.5, 0.5, 0.5, 0.2f));
    EXPECT_NEAR(stored().clickColor.green, 0.5, 0.003);
    EXPECT_EQ(stored().clickOpacity, 0.5) << "opacity is its own field";
}

// The one store, from both sides: the pane's edits start from what is stored now and the
// toolbar's model follows the store, so neither puts back what the other stored meanwhile.
TEST_F(PaneTest, ThePaneAndTheToolbarNeverRevertEachOthersChanges) {
    open();
    PreparationModel model(&defaults);
    PreparationToolbar toolbar(model);
    int reports = 0;
    model.onPreferencesChanged = [&] { ++reports; };
    ASSERT_EQ(pane->preferences().format, RecordingFileFormat::mp4);

    // While the pane shows mp4: the toolbar stores MOV and the controller a camera device.
    model.writeBack([](RecordingPreferences& p) { p.format = RecordingFileFormat::mov; });
    box().update([](RecordingPreferences& p) { p.cameraDevice = "usb-front"; });
    // The user edits the pane before it has heard of either.
    choose(pane->fpsPicker(), 1);
    EXPECT_EQ(stored().format, RecordingFileFormat::mov);
    EXPECT_EQ(stored().cameraDevice, "usb-front");
    EXPECT_EQ(stored().fps, 60);
    EXPECT_EQ(pane->formatPicker()->current(), 1) << "the pane shows what is stored from then on";

    // The reverse: the toolbar's copy still says 30 fps when it switches system audio off.
    ASSERT_EQ(model.preferences().fps, 30);
    toolbar.effectButton(&RecordingPreferences::systemAudio)->click();
    EXPECT_EQ(stored().fps, 60);
    EXPECT_FALSE(stored().systemAudio);
    EXPECT_EQ(stored().format, RecordingFileFormat::mov);

    // Once the main thread turns, each side shows the other's changes.
    choose(pane->qualityPicker(), 1);
    settle();
    EXPECT_EQ(model.preferences(), stored());
    EXPECT_EQ(pane->preferences(), stored());
    EXPECT_EQ(toolbar.optionsPicker(QStringLiteral("초당 프레임"))->actions()[1]->isChecked(), true);
    EXPECT_FALSE(pane->toggle(QStringLiteral("시스템 소리"))->isChecked());
    EXPECT_GE(reports, 2) << "the owner hears of the pane's changes";
}

TEST_F(PaneTest, TheSettingsWindowListsItAsTheRecordingPane) {
    box().update([](RecordingPreferences& p) { p.fps = 60; });
    SettingsStore store("recording", CapturePreferences::box(defaults).load(), &defaults);
    SettingsServices services;
    services.store = &store;
    CaptureSettingsView view(services);
    EXPECT_EQ(view.shownPane(), "recording");
    EXPECT_EQ(view.header(), QStringLiteral("녹화"));
    Pane* shown = view.pane<Pane>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->fpsPicker()->current(), 1) << "it reads the window's store";
    EXPECT_EQ(view.currentPane(), shown);
}

}  // namespace
