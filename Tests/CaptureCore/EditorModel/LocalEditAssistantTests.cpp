// The edit assistant's request handling with a fake language model; the system's model is absent.
#include <gtest/gtest.h>

#include <algorithm>

#include "CaptureCore/Editor/LocalEditAssistant.h"

using namespace capture;
namespace LEA = capture::LocalEditAssistant;

namespace {

class FakeModel : public LEA::LanguageModel {
public:
    std::string answer = "redact";
    struct Call {
        std::string instructions, request;
        std::vector<std::string> choices;
    };
    std::vector<Call> calls;
    bool available() const override { return true; }
    std::string respond(const std::string& instructions, const std::string& request,
                        const std::vector<std::string>& choices) override {
        calls.push_back({instructions, request, choices});
        return answer;
    }
};

std::string repeated(const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(LocalEditAssistant, AsksWithTheFixedInstructionsAndTheSevenChoicesEveryTime) {
    EXPECT_EQ(LEA::instructions().size(), 481u);
    EXPECT_EQ(std::count(LEA::instructions().begin(), LEA::instructions().end(), '\n'), 6);
    EXPECT_NE(LEA::instructions().back(), '\n');
    FakeModel model;
    EXPECT_EQ(LEA::action("배경을 지워 줘", model), LEA::Action::redact);
    model.answer = "flipHorizontally";
    EXPECT_EQ(LEA::action("배경을 지워 줘", model), LEA::Action::flipHorizontally);
    ASSERT_EQ(model.calls.size(), 2u);
    for (const auto& call : model.calls) {
        EXPECT_EQ(call.instructions, LEA::instructions()) << "a fresh session each time";
        EXPECT_EQ(call.request, "배경을 지워 줘");
        EXPECT_EQ(call.choices, (std::vector<std::string>{"redact", "removeBackground", "addPurpleBackground",
                                                         "monochrome", "rotateLeft", "flipHorizontally",
                                                         "unsupported"}));
    }
}

TEST(LocalEditAssistant, RequestsAreCutAtFiveHundredCharactersAsTheyAreSeen) {
    struct Case {
        std::string request;
        std::string reaches;
    } cases[] = {
        {repeated("가", 600), repeated("가", 500)},
        {repeated("가", 500), repeated("가", 500)},
        {"  " + repeated("a", 100) + "  ", "  " + repeated("a", 100) + "  "},  // never trimmed here
        // A flag is one character of two code points, a family emoji one of seven.
        {repeated("🇰🇷", 499) + "👨‍👩‍👧" + "xyz", repeated("🇰🇷", 499) + "👨‍👩‍👧"},
    };
    for (const Case& c : cases) {
        FakeModel model;
        LEA::action(c.request, model);
        ASSERT_EQ(model.calls.size(), 1u);
        EXPECT_EQ(model.calls[0].request, c.reaches);
    }
}

TEST(LocalEditAssistant, AnAnswerThatNamesNoActionIsAnErrorAndTheSystemHasNoModel) {
    FakeModel model;
    for (const char* answer : {"Redact", "redact ", "", "rotate"}) {
        model.answer = answer;
        try {
            LEA::action("x", model);
            FAIL() << answer;
        } catch (const LEA::DecodingFailure& e) {
            EXPECT_EQ(std::string(e.what()), "Unexpected rawValue \"" + std::string(answer) + "\" for Action");
        }
    }
    EXPECT_FALSE(LEA::systemModel().available());
    EXPECT_THROW(LEA::action("회전", LEA::systemModel()), LEA::ModelUnavailable);
}
