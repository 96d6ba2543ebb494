// The editor's section of the settings window on a defaults file of the test's own: what a change
// stores (its own field only, onto what open editors stored meanwhile), what greys out, and what
// the pickers offer. And the settings window lists it as its editor pane.
#include <gtest/gtest.h>

#include <QComboBox>

#include "BriskletCapture/Editor/EditorSettingsSection.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

struct Section : ::testing::Test {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::unique_ptr<EditorSettingsSection> section;

    SettingsBox<EditorPreferences> box() { return EditorPreferences::box(defaults); }
    EditorPreferences stored() { return box().load(); }
    void open() { section = std::make_unique<EditorSettingsSection>(&defaults); }
    ToggleSwitch* toggle(const char* label) {
        ToggleSwitch* t = section->toggle(QString::fromUtf8(label));
        EXPECT_NE(t, nullptr) << label;
        return t;
    }
    Json storedJson() {
        const auto data = defaults.data(EditorPreferences::kDefaultsKey);
        return data ? Json::parse(data->begin(), data->end()) : Json();
    }
    static CanvasPreset preset(const std::string& name) { return CanvasPreset{Uuid::random(), name, Backdrop()}; }
};

}  // namespace

TEST_F(Section, AChangeKeepsWhatOpenEditorsStoredMeanwhile) {
    open();
    // An editor writes its own fields while the section is shown.
    AnnotationStyle red;
    red.color = RGBA::red;
    const CanvasPreset saved = preset("발표");
    box().update([&](EditorPreferences& p) {
        p.presets = {saved};
        p.defaultPresetID = saved.id;
        p.lastTool = "pen";
        p.toolStyles["arrow"] = red;
        p.recentStamps = {StampChoice{StampKind::emoji, "🙂"}};
        p.cropSnapping = false;  // the crop bar's switch
        p.autoCropSubject = false;  // the adjust tab's switch
    });
    toggle("선택한 항목을 고치면 도구 기본값도 바꾸기")->click();

    const EditorPreferences after = stored();
    EXPECT_FALSE(after.syncToolDefaults);
    EXPECT_EQ(after.presets, std::vector<CanvasPreset>{saved});
    EXPECT_EQ(after.defaultPresetID, saved.id);
    EXPECT_EQ(after.lastTool, "pen");
    ASSERT_EQ(after.toolStyles.count("arrow"), 1u);
    EXPECT_EQ(after.toolStyles.at("arrow"), red);
    EXPECT_EQ(after.recentStamps.size(), 1u);
    EXPECT_FALSE(after.cropSnapping) << "an option the section did not change keeps the editor's value";
    EXPECT_FALSE(after.autoCropSubject);

    EXPECT_FALSE(toggle("자를 때 내용 경계에 달라붙기")->isChecked()) << "and the section shows it from then on";
    toggle("자를 때 내용 경계에 달라붙기")->click();
    EXPECT_TRUE(stored().cropSnapping) << "the field the user changed is written";
    EXPECT_EQ(stored().lastTool, "pen");
}

TEST_F(Section, EachControlWritesItsOwnField) {
    open();
    struct Case {
        const char* label;
        bool EditorPreferences::*field;
    };
    const Case cases[] = {
        {"선택한 항목을 고치면 도구 기본값도 바꾸기", &EditorPreferences::syncToolDefaults},
        {"이미지 밖에 그리면 캔버스 넓히기", &EditorPreferences::autoExpandCanvas},
        {"자를 때 내용 경계에 달라붙기", &EditorPreferences::cropSnapping},
        {"형광펜을 글자 줄에 맞추기", &EditorPreferences::highlighterTextFit},
        {"배경 제거 후 피사체에 맞춰 자르기", &EditorPreferences::autoCropSubject},
        {"도구 한 글자 단축키 사용", &EditorPreferences::toolKeys},
        {"합친 이미지를 레이어로 편집", &EditorPreferences::combineAsEditable},
        {"끌어 놓은 뒤 편집기 닫기", &EditorPreferences::closeAfterDrag},
        {"마지막에 쓴 도구 기억", &EditorPreferences::rememberLastTool},
    };
    for (const Case& c : cases) {
        const EditorPreferences before = stored();
        toggle(c.label)->click();
        EditorPreferences expected = before;
        expected.*(c.field) = !(before.*(c.field));
        EXPECT_EQ(stored(), expected) << c.label;
    }
}

TEST_F(Section, DependentControlsGreyOutAndKeepTheirValues) {
    box().update([](EditorPreferences& p) {
        p.closeAfterDrag = false;
        p.bringToFrontAfterDrag = true;
        p.rememberLastTool = false;
        p.defaultTool = "pen";
    });
    open();
    ToggleSwitch* front = toggle("끌어 놓은 뒤 편집기를 앞으로");
    EXPECT_TRUE(front->isEnabled());
    EXPECT_TRUE(section->defaultToolPicker()->isEnabled());
    EXPECT_EQ(section->defaultToolPicker()->currentText(), QStringLiteral("펜"));

    toggle("끌어 놓은 뒤 편집기 닫기")->click();
    toggle("마지막에 쓴 도구 기억")->click();
    EXPECT_FALSE(front->isEnabled());
    EXPECT_TRUE(front->isChecked()) << "a disabled control still shows its value";
    EXPECT_FALSE(section->defaultToolPicker()->isEnabled());
    EXPECT_TRUE(stored().bringToFrontAfterDrag);
    EXPECT_EQ(stored().defaultTool, "pen");
}

TEST_F(Section, TheStartToolsLeaveOutCroppingAndStoreRawValues) {
    open();
    QComboBox* picker = section->defaultToolPicker();
    ASSERT_EQ(picker->count(), 13);
    for (int i = 0; i < picker->count(); ++i) EXPECT_NE(picker->itemData(i).toString(), QStringLiteral("crop"));
    EXPECT_EQ(picker->itemData(0).toString(), QStringLiteral("select"));
    EXPECT_EQ(picker->itemText(1), QString::fromUtf8(EditorTools::title(EditorTool::rectangle).data()));
    const int counter = picker->findData(QStringLiteral("counter"));
    ASSERT_GE(counter, 0);
    emit picker->activated(counter);
    EXPECT_EQ(stored().defaultTool, "counter");

    box().update([](EditorPreferences& p) { p.defaultTool = "crop"; });  // another version's value
    open();
    EXPECT_EQ(section->defaultToolPicker()->currentIndex(), -1) << "shown as no choice";
    toggle("도구 한 글자 단축키 사용")->click();
    EXPECT_EQ(stored().defaultTool, "crop") << "and kept until the picker is used";
}

TEST_F(Section, NoneAsDefaultPresetRemovesTheKeyAndGreysOutTheCaptureSwitch) {
    const CanvasPreset a = preset("발표"), b = preset("문서");
    box().update([&](EditorPreferences& p) {
        p.presets = {a, b};
        p.defaultPresetID = b.id;
        p.applyDefaultPresetToNewCaptures = true;
    });
    open();
    QComboBox* picker = section->defaultPresetPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("없음"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("문서"));
    ASSERT_TRUE(storedJson().contains("defaultPresetID"));

    emit picker->activated(0);
    EXPECT_FALSE(storedJson().contains("defaultPresetID"));
    ToggleSwitch* apply = toggle("새 스크린샷에 기본 프리셋 적용");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(apply->isChecked());
    EXPECT_TRUE(stored().applyDefaultPresetToNewCaptures);

    emit picker->activated(1);
    EXPECT_EQ(stored().defaultPresetID, a.id);
    EXPECT_TRUE(apply->isEnabled());
}

TEST_F(Section, APresetSavedByAnEditorIsOfferedOnceTheSectionIsShownAgain) {
    open();
    EXPECT_EQ(section->defaultPresetPicker()->count(), 1) << "only \"없음\" without presets";
    const CanvasPreset later = preset("나중");
    box().update([&](EditorPreferences& p) { p.presets = {later}; });
    toggle("이미지 밖에 그리면 캔버스 넓히기")->click();
    EXPECT_EQ(stored().presets, std::vector<CanvasPreset>{later});
    EXPECT_EQ(section->defaultPresetPicker()->count(), 1);
    section->show();
    EXPECT_EQ(section->defaultPresetPicker()->count(), 2);
}

TEST_F(Section, TheSettingsWindowShowsItAsTheEditorPane) {
    box().update([](EditorPreferences& p) { p.toolKeys = false; });
    SettingsStore store("editor", CapturePreferences::box(defaults).load(), &defaults);
    SettingsServices services;
    services.store = &store;
    CaptureSettingsView view(services);
    EXPECT_EQ(view.shownPane(), "editor");
    EXPECT_EQ(view.header(), QStringLiteral("편집기"));
    EditorSettingsSection* shown = view.pane<EditorSettingsSection>();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->toggle(QStringLiteral("도구 한 글자 단축키 사용"))->isChecked()) << "it reads the window's store";
}
