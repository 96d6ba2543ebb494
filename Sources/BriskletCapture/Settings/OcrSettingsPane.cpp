#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "Platform/Recognition/TesseractRecognizer.h"

namespace capture::app {

namespace {

const QString kAutomatic =
    QStringLiteral("고르지 않으면 언어를 자동으로 알아내요. 글자 인식은 이 컴퓨터 안에서만 처리돼요.");
const QString kOrdered = QStringLiteral("고른 언어 순서대로 먼저 찾아요.");

}  // namespace

const std::vector<std::pair<std::string, QString>>& OcrSettingsPane::languageTable() {
    static const std::vector<std::pair<std::string, QString>> table = {
        {"ko-KR", QStringLiteral("한국어")},    {"en-US", QStringLiteral("English")},  {"ja-JP", QStringLiteral("日本語")},
        {"zh-Hans", QStringLiteral("简体中文")}, {"zh-Hant", QStringLiteral("繁體中文")}, {"fr-FR", QStringLiteral("Français")},
        {"de-DE", QStringLiteral("Deutsch")},   {"es-ES", QStringLiteral("Español")},  {"vi-VT", QStringLiteral("Tiếng Việt")},
    };
    return table;
}

void OcrSettingsPane::setLanguage(SettingsStore& store, const std::string& code, bool on) {
    store.update([&code](CapturePreferences& p) { std::erase(p.ocrLanguages, code); });
    if (on) store.update([&code](CapturePreferences& p) { p.ocrLanguages.push_back(code); });
}

OcrSettingsPane::OcrSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    SettingsStore& store = view_.store();

    auto* behaviour = new SettingsCard(QStringLiteral("동작"));
    notify_ = new ToggleSwitch(QStringLiteral("인식한 뒤 알림 보이기"));
    links_ = new ToggleSwitch(QStringLiteral("글자 속 링크 찾기"));
    for (auto [toggle, field] : {std::pair{notify_, &CapturePreferences::ocrNotify}, std::pair{links_, &CapturePreferences::ocrDetectLinks}}) {
        toggle->setCheckable(true);
        connect(toggle, &QAbstractButton::clicked, this, [&store, field](bool on) {
            store.update([field, on](CapturePreferences& p) { p.*field = on; });
        });
        behaviour->addRow(toggle);
    }
    column->addWidget(behaviour);

    // Only languages whose recognition data is installed can be recognised, so only they are offered.
    const SettingsServices& services = view_.services();
    const std::vector<std::string> installed = services.recognitionLanguages
                                                   ? services.recognitionLanguages()
                                                   : platform::TesseractRecognizer::shared()->supportedLanguages();
    languages_ = new SettingsCard(QStringLiteral("인식 언어"), kAutomatic);
    for (const auto& [code, label] : languageTable()) {
        if (std::find(installed.begin(), installed.end(), code) == installed.end()) continue;
        offered_.push_back(code);
        auto* toggle = new ToggleSwitch(label);
        toggle->setCheckable(true);
        const std::string id = code;
        connect(toggle, &QAbstractButton::clicked, this, [&store, id](bool on) { setLanguage(store, id, on); });
        languages_->addRow(toggle);
        languageToggles_.emplace_back(code, toggle);
    }
    if (offered_.empty())
        languages_->addRow(new QLabel(QStringLiteral("설치된 인식 언어 데이터가 없어요.")));
    column->addWidget(languages_);
}

ToggleSwitch* OcrSettingsPane::languageToggle(const std::string& code) const {
    for (const auto& [id, toggle] : languageToggles_)
        if (id == code) return toggle;
    return nullptr;
}

QLabel* OcrSettingsPane::languagesSubtitle() const { return languages_->subtitleLabel(); }

void OcrSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    for (auto [toggle, value] : {std::pair{notify_, prefs.ocrNotify}, std::pair{links_, prefs.ocrDetectLinks}}) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(value);
    }
    const std::vector<std::string>& chosen = prefs.ocrLanguages;
    for (const auto& [code, toggle] : languageToggles_) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(std::find(chosen.begin(), chosen.end(), code) != chosen.end());
    }
    // An identifier of another version that no switch shows still counts as a choice.
    languages_->subtitleLabel()->setText(chosen.empty() ? kAutomatic : kOrdered);
}

}  // namespace capture::app
