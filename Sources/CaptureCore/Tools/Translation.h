#pragma once
// Translating recognised text on this computer: the languages the panel offers, the translator it
// asks, and the panel's own state without any widget.
//
// A translator takes the whole text and the identifier of a target language and gives one
// translated string or throws TranslationError, whose message is the status line the user reads.
// The panel's state follows its buttons: "번역" makes a request (replacing the configuration when
// the target changed, running the same one again otherwise), the answer of the newest request
// fills the result or the status, and an answer to an older request is dropped, as a task of a
// replaced configuration is cancelled.
//
// Thread: a Translator runs on any thread and may take seconds (it starts a child process); the
// panel state is the main thread's.
//
//   TranslationPanel panel(recognised);
//   panel.setLanguage("es");
//   TranslationPanel::Request request = panel.translate();
//   try { panel.succeeded(request.id, translator.translate(request.text, request.target)); }
//   catch (const TranslationError& e) { panel.failed(request.id, e.what()); }

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

namespace TranslationLanguages {

struct Target {
    std::string_view label;       // as the menu shows it, in its own language
    std::string_view identifier;  // what the panel stores
};

// The seven targets in menu order: "ko", "en", "ja", "zh-Hans", "fr", "de", "es".
const std::vector<Target>& targets();
// The name of a language in its own language, for the status line: a target's label, or the
// name of another language a source may be detected as; the identifier itself when unknown.
std::string name(std::string_view identifier);

}  // namespace TranslationLanguages

class TranslationError : public std::runtime_error {
public:
    enum class Code { pairUnavailable, sourceUndetected, timedOut, failed };

    // "<source> → <target> 번역을 이 컴퓨터에서 쓸 수 없어요." with the languages' own names.
    static TranslationError pairUnavailable(std::string_view source, std::string_view target);
    // "원문의 언어를 알아내지 못했어요."
    static TranslationError sourceUndetected();
    // "번역이 너무 오래 걸려서 멈췄어요."
    static TranslationError timedOut();
    // "번역하지 못했어요: " and what went wrong (the translator's own words).
    static TranslationError failed(std::string_view detail);

    Code code() const { return code_; }

private:
    TranslationError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code_;
};

class Translator {
public:
    virtual ~Translator() = default;
    // `text` into the language `target` (an identifier of TranslationLanguages::targets()), the
    // source detected from the text. A source in the target's language gives the text back.
    // Throws TranslationError. Thread: any.
    virtual std::string translate(const std::string& text, const std::string& target) const = 0;
};

class TranslationPanel {
public:
    static constexpr const char* kPreparing = "번역 준비 중…";

    // What runs a translation: the source language is left to the translator to detect.
    struct Configuration {
        std::string target;
        // Times this configuration has run: 1 when made, one more for each invalidation.
        int runs = 1;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };
    struct Request {
        uint64_t id = 0;
        std::string text;
        std::string target;
    };

    explicit TranslationPanel(std::string source, std::string language = "ko");

    const std::string& source() const { return source_; }
    const std::string& language() const { return language_; }
    // The picker alone translates nothing. An identifier that is not a target is ignored.
    void setLanguage(const std::string& identifier);
    const std::optional<Configuration>& configuration() const { return configuration_; }
    const std::string& result() const { return result_; }
    const std::string& status() const { return status_; }
    bool canCopy() const { return !result_.empty(); }
    // A request is out and its answer has not come.
    bool preparing() const { return pending_.has_value(); }

    // "번역" pressed: the status reads "번역 준비 중…", the configuration for the chosen language
    // runs again (same target) or is replaced (another target), and the request to run is given.
    Request translate();
    // The answer to request `id`: the result replaces the last one and the status clears; a
    // failure puts its message on the status line and keeps the result. False, changing nothing,
    // for an answer that is not the newest request's.
    bool succeeded(uint64_t id, std::string translated);
    bool failed(uint64_t id, std::string message);

private:
    std::string source_;
    std::string language_;
    std::optional<Configuration> configuration_;
    std::string result_;
    std::string status_;
    uint64_t nextId_ = 1;
    std::optional<uint64_t> pending_;
};

}  // namespace capture
