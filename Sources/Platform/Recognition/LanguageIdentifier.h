#pragma once
// Which language a text is written in, from its letters alone: CLD2's detector, which reads short
// lines (a menu, a title, one OCR line) far more reliably than n-gram guessers.
//
// Thread: any; the detector's tables are read-only.
//
//   std::optional<std::string> language = LanguageIdentifier::detect("Guardar cambios");  // "es"

#include <optional>
#include <string>

namespace capture::platform::LanguageIdentifier {

// A BCP 47 identifier as the translation panel writes them ("en", "ko", "zh-Hans", "zh-Hant",
// "ca", …); none for a text without letters or one the detector cannot place.
std::optional<std::string> detect(const std::string& text);

}  // namespace capture::platform::LanguageIdentifier
