#pragma once
// What the stamp picker offers: the badge texts, the symbol names, the emoji with their Korean
// search words, and the emoji search itself, which also matches the Unicode character names
// (ICU's, each character written \N{NAME} and lower-cased, so "heart" finds ❤️ and 😍).
//
// Thread: any; the tables are constants.
//
// Usage: for (const std::string& e : StampCatalog::filteredEmoji(search)) addTile({StampKind::emoji, e});

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capture::StampCatalog {

extern const std::array<const char*, 10> badges;
extern const std::array<const char*, 16> symbols;
// In the picker's order; U+FE0F (emoji presentation) belongs to the values that carry it.
extern const std::array<const char*, 48> emoji;
// A Korean search word and its emoji, in the word's order.
struct EmojiWord {
    const char* word;
    std::vector<const char*> emoji;
};
extern const std::array<EmojiWord, 23> emojiWords;

// The emoji for a search text: all of them, in order, when the text is empty or only spaces and
// tabs; else those of every Korean word containing the text, then every emoji whose Unicode name
// contains it (in the table's order), each once.
std::vector<std::string> filteredEmoji(std::string_view search);

// "\N{HEAVY BLACK HEART}\N{VARIATION SELECTOR-16}", lower-cased; empty when a character has no name.
std::string unicodeNames(std::string_view text);

}  // namespace capture::StampCatalog
