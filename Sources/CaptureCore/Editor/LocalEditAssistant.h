#pragma once
// The edit assistant: a free-text request, in Korean or English, classified into exactly one of a
// fixed set of editing actions by an on-device language model. It only classifies; the assistant
// bar performs the action on the editor model. The model is an interface: Linux offers no on-device
// language model the application could rely on, so the system's model answers "unavailable" and
// the editor hides the assistant (no keyword matcher stands in for a model).
//
// Thread: any; no state between calls.
//
//   if (LocalEditAssistant::systemModel().available())
//       auto action = LocalEditAssistant::action(text, LocalEditAssistant::systemModel());

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture::LocalEditAssistant {

enum class Action { redact, removeBackground, addPurpleBackground, monochrome, rotateLeft, flipHorizontally, unsupported };

// The model's answer named no action; `what()` is "Unexpected rawValue "<answer>" for Action".
class DecodingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No language model runs here; the description is the Korean text the user sees.
class ModelUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual bool available() const = 0;
    // One answer of a fresh session made with `instructions`, to `request`, constrained to one of
    // `choices`; throws the model's own error.
    virtual std::string respond(const std::string& instructions, const std::string& request,
                                const std::vector<std::string>& choices) = 0;
};

// The model of this system: never available; respond() throws ModelUnavailable.
LanguageModel& systemModel();

// The fixed English instructions (seven lines joined by line feeds, 481 characters).
const std::string& instructions();
// The raw values of every action, in the schema's order.
std::vector<std::string> choices();
// The first 500 user-perceived characters of a request, otherwise unchanged.
std::string cutRequest(std::string_view request);
// The action whose raw value the content is exactly; DecodingFailure otherwise.
Action decode(std::string_view content);
// Asks the model once; its failures and an answer that names no action are thrown unchanged.
Action action(std::string_view request, LanguageModel& model);

}  // namespace capture::LocalEditAssistant

namespace capture {
template <>
struct RawEnumNames<LocalEditAssistant::Action> {
    static constexpr std::array<std::string_view, 7> names{"redact",     "removeBackground", "addPurpleBackground",
                                                           "monochrome", "rotateLeft",       "flipHorizontally",
                                                           "unsupported"};
};
}  // namespace capture
