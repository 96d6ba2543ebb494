#include "CaptureCore/Tools/Translation.h"

#include <algorithm>
#include <utility>

namespace capture {

namespace TranslationLanguages {

const std::vector<Target>& targets() {
    static const std::vector<Target> kTargets = {
        {"한국어", "ko"},   {"English", "en"}, {"日本語", "ja"}, {"简体中文", "zh-Hans"},
        {"Français", "fr"}, {"Deutsch", "de"}, {"Español", "es"},
    };
    return kTargets;
}

std::string name(std::string_view identifier) {
    for (const Target& t : targets())
        if (t.identifier == identifier) return std::string(t.label);
    // Languages a source is often detected as beyond the seven targets.
    static constexpr std::pair<std::string_view, std::string_view> kOthers[] = {
        {"ca", "Català"},    {"zh-Hant", "繁體中文"}, {"pt", "Português"}, {"it", "Italiano"},
        {"nl", "Nederlands"}, {"ru", "Русский"},    {"gl", "Galego"},    {"eu", "Euskara"},
        {"oc", "Occitan"},    {"pl", "Polski"},     {"sv", "Svenska"},   {"vi", "Tiếng Việt"},
    };
    for (const auto& [id, label] : kOthers)
        if (id == identifier) return std::string(label);
    return std::string(identifier);
}

}  // namespace TranslationLanguages

TranslationError TranslationError::pairUnavailable(std::string_view source, std::string_view target) {
    return {Code::pairUnavailable, TranslationLanguages::name(source) + " → " + TranslationLanguages::name(target) +
                                       " 번역을 이 컴퓨터에서 쓸 수 없어요."};
}

TranslationError TranslationError::sourceUndetected() {
    return {Code::sourceUndetected, "원문의 언어를 알아내지 못했어요."};
}

TranslationError TranslationError::timedOut() {
    return {Code::timedOut, "번역이 너무 오래 걸려서 멈췄어요."};
}

TranslationError TranslationError::failed(std::string_view detail) {
    return {Code::failed, "번역하지 못했어요: " + std::string(detail)};
}

TranslationPanel::TranslationPanel(std::string source, std::string language)
    : source_(std::move(source)), language_(std::move(language)) {}

void TranslationPanel::setLanguage(const std::string& identifier) {
    const auto& all = TranslationLanguages::targets();
    if (std::any_of(all.begin(), all.end(), [&](const auto& t) { return t.identifier == identifier; }))
        language_ = identifier;
}

TranslationPanel::Request TranslationPanel::translate() {
    status_ = kPreparing;
    if (configuration_ && configuration_->target == language_)
        ++configuration_->runs;
    else
        configuration_ = Configuration{language_, 1};
    const uint64_t id = nextId_++;
    pending_ = id;
    return Request{id, source_, configuration_->target};
}

bool TranslationPanel::succeeded(uint64_t id, std::string translated) {
    if (pending_ != id) return false;
    pending_.reset();
    result_ = std::move(translated);
    status_.clear();
    return true;
}

bool TranslationPanel::failed(uint64_t id, std::string message) {
    if (pending_ != id) return false;
    pending_.reset();
    status_ = std::move(message);
    return true;
}

}  // namespace capture
