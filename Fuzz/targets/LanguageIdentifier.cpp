// A recognised text is whatever was on the screen, and the translator hands it to the language
// identifier as it is: any bytes, malformed UTF-8 included, give a language tag or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CaptureCore/Tools/Translation.h"
#include "Platform/Recognition/LanguageIdentifier.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> language = platform::LanguageIdentifier::detect(text)) {
        if (language->empty()) std::abort();
        for (char c : *language)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) std::abort();
        if (TranslationLanguages::name(*language).empty()) std::abort();
    }
    return 0;
}
