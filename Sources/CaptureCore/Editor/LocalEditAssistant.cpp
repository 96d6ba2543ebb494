#include "CaptureCore/Editor/LocalEditAssistant.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace capture::LocalEditAssistant {

namespace {

constexpr size_t kRequestLimit = 500;

class Unavailable : public LanguageModel {
public:
    bool available() const override { return false; }
    std::string respond(const std::string&, const std::string&, const std::vector<std::string>&) override {
        throw ModelUnavailable("이 시스템에는 편집 도우미가 쓸 언어 모델이 없어요.");
    }
};

}  // namespace

LanguageModel& systemModel() {
    static Unavailable model;
    return model;
}

const std::string& instructions() {
    static const std::string text =
        "Select one supported image editing action for the user's text. Accept Korean or English.\n"
        "redact means find faces, phone numbers, and email addresses and cover detected areas.\n"
        "removeBackground means isolate the main subject.\n"
        "addPurpleBackground means add a lavender frame.\n"
        "monochrome means apply a monochrome filter.\n"
        "rotateLeft means rotate left 90 degrees. flipHorizontally means mirror left and right.\n"
        "Choose unsupported when the request does not fit exactly one supported action.";
    return text;
}

std::vector<std::string> choices() {
    std::vector<std::string> out;
    for (std::string_view name : RawEnumNames<Action>::names) out.emplace_back(name);
    return out;
}

std::string cutRequest(std::string_view request) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(request.data(), int32_t(std::min<size_t>(request.size(), INT32_MAX))));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return std::string(request);
    characters->setText(text);
    int32_t end = characters->first();
    for (size_t n = 0; n < kRequestLimit; ++n) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) return std::string(request);
        end = next;
    }
    if (characters->next() == icu::BreakIterator::DONE) return std::string(request);
    std::string out;
    text.tempSubString(0, end).toUTF8String(out);
    return out;
}

Action decode(std::string_view content) {
    if (auto action = fromRawValue<Action>(content)) return *action;
    throw DecodingFailure("Unexpected rawValue \"" + std::string(content) + "\" for Action");
}

Action action(std::string_view request, LanguageModel& model) {
    return decode(model.respond(instructions(), cutRequest(request), choices()));
}

}  // namespace capture::LocalEditAssistant
