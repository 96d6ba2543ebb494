#pragma once
// The translator of this computer: Apertium's installed language pairs, each run as
// `apertium -u SOURCE-TARGET` in a child process with the text on its standard input. The source
// language is detected from the text (LanguageIdentifier). A pair that is not installed, an
// undetected source, a child that fails or runs out of time are TranslationErrors.
//
// Thread: any; translate() blocks for as long as the child runs (up to the time limit).
//
//   ApertiumTranslator translator;
//   std::string spanish = translator.translate("Save your changes", "es");

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Tools/Translation.h"

namespace capture::platform {

class ApertiumTranslator : public Translator {
public:
    struct Options {
        std::string program = "apertium";
        // Where the pairs' mode files lie; empty: $APERTIUM_DATADIR/modes, else
        // /usr/share/apertium/modes (where the program itself looks).
        std::string modesFolder;
        std::chrono::milliseconds timeout{30'000};
        // Null: LanguageIdentifier::detect.
        std::function<std::optional<std::string>(const std::string& text)> detect;
    };

    ApertiumTranslator();
    explicit ApertiumTranslator(Options options);

    std::string translate(const std::string& text, const std::string& target) const override;

    // The installed mode that translates between two identifiers ("en", "es", "zh-Hans"), as
    // Apertium names it ("eng-spa", "fr-es"); none when no pair is installed.
    std::optional<std::string> mode(const std::string& source, const std::string& target) const;

private:
    Options options_;
};

}  // namespace capture::platform
