#include "BriskletCapture/Editor/EditorSettingsSection.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"

namespace capture::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The fields the section writes, each only when the user changed it here.
template <class Field>
void copyIfChanged(Field EditorPreferences::*field, const EditorPreferences& before, const EditorPreferences& after,
                   EditorPreferences& stored) {
    if (after.*field != before.*field) stored.*field = after.*field;
}

void copyChanged(const EditorPreferences& before, const EditorPreferences& after, EditorPreferences& stored) {
    for (bool EditorPreferences::*field :
         {&EditorPreferences::syncToolDefaults, &EditorPreferences::autoExpandCanvas, &EditorPreferences::cropSnapping,
          &EditorPreferences::highlighterTextFit, &EditorPreferences::closeAfterDrag,
          &EditorPreferences::bringToFrontAfterDrag, &EditorPreferences::autoCropSubject, &EditorPreferences::toolKeys,
          &EditorPreferences::combineAsEditable, &EditorPreferences::rememberLastTool,
          &EditorPreferences::applyDefaultPresetToNewCaptures})
        copyIfChanged(field, before, after, stored);
    copyIfChanged(&EditorPreferences::defaultTool, before, after, stored);
    copyIfChanged(&EditorPreferences::defaultPresetID, before, after, stored);
}

}  // namespace

std::vector<EditorTool> EditorSettingsSection::offeredTools() {
    std::vector<EditorTool> tools;
    for (EditorTool tool : allCases<EditorTool>())
        if (tool != EditorTool::crop) tools.push_back(tool);
    return tools;
}

EditorSettingsSection::EditorSettingsSection(UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(QStringLiteral("편집기"));
    auto addToggle = [&](const char* label, bool EditorPreferences::*field) {
        auto* toggle = new ToggleSwitch(QString::fromUtf8(label));
        toggle->setCheckable(true);
        connect(toggle, &QAbstractButton::clicked, this,
                [this, field](bool on) { write([field, on](EditorPreferences& p) { p.*field = on; }); });
        card->addRow(toggle);
        toggles_.emplace_back(toggle, field);
    };
    addToggle("선택한 항목을 고치면 도구 기본값도 바꾸기", &EditorPreferences::syncToolDefaults);
    addToggle("이미지 밖에 그리면 캔버스 넓히기", &EditorPreferences::autoExpandCanvas);
    addToggle("자를 때 내용 경계에 달라붙기", &EditorPreferences::cropSnapping);
    addToggle("형광펜을 글자 줄에 맞추기", &EditorPreferences::highlighterTextFit);
    addToggle("배경 제거 후 피사체에 맞춰 자르기", &EditorPreferences::autoCropSubject);
    addToggle("도구 한 글자 단축키 사용", &EditorPreferences::toolKeys);
    addToggle("합친 이미지를 레이어로 편집", &EditorPreferences::combineAsEditable);
    addToggle("끌어 놓은 뒤 편집기 닫기", &EditorPreferences::closeAfterDrag);
    addToggle("끌어 놓은 뒤 편집기를 앞으로", &EditorPreferences::bringToFrontAfterDrag);
    addToggle("마지막에 쓴 도구 기억", &EditorPreferences::rememberLastTool);

    tool_ = new QComboBox;
    for (EditorTool tool : offeredTools()) tool_->addItem(qs(EditorTools::title(tool)), qs(rawValue(tool)));
    SettingsBlocks::scrollsPage(tool_);
    connect(tool_, &QComboBox::activated, this, [this](int index) {
        const std::string raw = tool_->itemData(index).toString().toStdString();
        write([&raw](EditorPreferences& p) { p.defaultTool = raw; });
    });
    card->addRow(SettingsBlocks::settingRow(QStringLiteral("기본 도구"), tool_));

    preset_ = new QComboBox;
    SettingsBlocks::scrollsPage(preset_);
    connect(preset_, &QComboBox::activated, this, [this](int index) {
        const std::optional<Uuid> id = index <= 0 ? std::nullopt : std::optional(presetIds_.at(size_t(index - 1)));
        write([&id](EditorPreferences& p) { p.defaultPresetID = id; });
    });
    card->addRow(SettingsBlocks::settingRow(QStringLiteral("기본 캔버스 프리셋"), preset_));
    addToggle("새 스크린샷에 기본 프리셋 적용", &EditorPreferences::applyDefaultPresetToNewCaptures);
    column->addWidget(card);
    reload();
}

SettingsBox<EditorPreferences> EditorSettingsSection::box() const {
    return defaults_ ? EditorPreferences::box(*defaults_) : EditorPreferences::box();
}

ToggleSwitch* EditorSettingsSection::toggle(const QString& label) const {
    for (const auto& [toggle, field] : toggles_)
        if (toggle->text() == label) return toggle;
    return nullptr;
}

void EditorSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void EditorSettingsSection::reload() {
    preferences_ = box().load();
    const QSignalBlocker block(preset_);
    preset_->clear();
    presetIds_.clear();
    preset_->addItem(QStringLiteral("없음"));
    for (const CanvasPreset& preset : preferences_.presets) {
        preset_->addItem(QString::fromStdString(preset.name));
        presetIds_.push_back(preset.id);
    }
    showValues();
}

void EditorSettingsSection::write(const std::function<void(EditorPreferences&)>& change) {
    const EditorPreferences before = preferences_;
    change(preferences_);
    if (preferences_ != before) {
        // What was stored meanwhile shows from now on; the preset choices stay as last read.
        preferences_ = box().update([&](EditorPreferences& stored) { copyChanged(before, preferences_, stored); });
    }
    showValues();
}

void EditorSettingsSection::showValues() {
    const EditorPreferences& p = preferences_;
    for (const auto& [toggle, field] : toggles_) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(p.*field);
    }
    // A disabled control keeps showing what is stored.
    toggle(QStringLiteral("끌어 놓은 뒤 편집기를 앞으로"))->setEnabled(!p.closeAfterDrag);
    toggle(QStringLiteral("새 스크린샷에 기본 프리셋 적용"))->setEnabled(p.defaultPresetID.has_value());
    tool_->setEnabled(!p.rememberLastTool);
    {
        const QSignalBlocker block(tool_);
        tool_->setCurrentIndex(tool_->findData(QString::fromStdString(p.defaultTool)));
    }
    const QSignalBlocker block(preset_);
    int index = p.defaultPresetID ? -1 : 0;
    for (size_t i = 0; p.defaultPresetID && i < presetIds_.size(); ++i)
        if (presetIds_[i] == *p.defaultPresetID) index = int(i) + 1;
    preset_->setCurrentIndex(index);
}

}  // namespace capture::app
