#include "Platform/Recognition/ApertiumTranslator.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Recognition/LanguageIdentifier.h"

namespace capture::platform {

namespace {

// Pairs are named by two- or three-letter codes, whichever their authors chose ("fr-es",
// "eng-spa"); every name a language may carry is tried.
std::vector<std::string> apertiumCodes(const std::string& identifier) {
    static constexpr std::pair<std::string_view, std::string_view> kThreeLetter[] = {
        {"en", "eng"}, {"es", "spa"}, {"fr", "fra"}, {"de", "deu"}, {"ca", "cat"}, {"ko", "kor"},
        {"ja", "jpn"}, {"pt", "por"}, {"it", "ita"}, {"gl", "glg"}, {"eu", "eus"}, {"oc", "oci"},
        {"nl", "nld"}, {"ru", "rus"}, {"pl", "pol"}, {"sv", "swe"}, {"ro", "ron"}, {"eo", "epo"},
    };
    if (identifier == "zh-Hans") return {"zho", "cmn", "zh"};
    if (identifier == "zh-Hant") return {"zho_Hant", "zh_TW"};
    std::vector<std::string> codes{identifier};
    for (const auto& [two, three] : kThreeLetter)
        if (two == identifier) codes.emplace_back(three);
    return codes;
}

bool regularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The primary subtag, except that Chinese scripts are languages apart for translation.
std::string comparable(const std::string& identifier) {
    if (identifier.rfind("zh", 0) == 0) return identifier == "zh" ? "zh-Hans" : identifier;
    const size_t dash = identifier.find('-');
    return dash == std::string::npos ? identifier : identifier.substr(0, dash);
}

std::string firstLine(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ApertiumTranslator::ApertiumTranslator() : ApertiumTranslator(Options{}) {}

ApertiumTranslator::ApertiumTranslator(Options options) : options_(std::move(options)) {
    if (options_.modesFolder.empty()) {
        const char* data = std::getenv("APERTIUM_DATADIR");
        options_.modesFolder = std::string(data && *data ? data : "/usr/share/apertium") + "/modes";
    }
    if (!options_.detect) options_.detect = LanguageIdentifier::detect;
}

std::optional<std::string> ApertiumTranslator::mode(const std::string& source, const std::string& target) const {
    for (const std::string& from : apertiumCodes(source))
        for (const std::string& to : apertiumCodes(target)) {
            std::string name = from + "-" + to;
            if (regularFile(options_.modesFolder + "/" + name + ".mode")) return name;
        }
    return std::nullopt;
}

std::string ApertiumTranslator::translate(const std::string& text, const std::string& target) const {
    const std::optional<std::string> source = options_.detect(text);
    if (!source) throw TranslationError::sourceUndetected();
    if (comparable(*source) == comparable(target)) return text;
    const std::optional<std::string> pair = mode(comparable(*source), target);
    if (!pair) throw TranslationError::pairUnavailable(comparable(*source), target);

    const ChildProcess::Outcome out = ChildProcess::run({options_.program, "-u", *pair}, text, options_.timeout);
    if (!out.started) throw TranslationError::failed(options_.program + ": " + out.error);
    if (out.timedOut) throw TranslationError::timedOut();
    if (out.exitStatus != 0) {
        const std::string reason = firstLine(out.errors);
        throw TranslationError::failed(reason.empty() ? options_.program + " exit " + std::to_string(out.exitStatus)
                                                      : reason);
    }
    std::string translated = out.output;
    // The pipeline ends its output with a line break the text may not have had.
    while (!translated.empty() && (translated.back() == '\n' || translated.back() == ' ') &&
           (text.empty() || (text.back() != '\n' && text.back() != ' ')))
        translated.pop_back();
    return translated;
}

}  // namespace capture::platform
